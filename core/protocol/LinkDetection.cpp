#include "core/protocol/LinkDetection.h"

#include "core/protocol/ParameterImage.h"

#include <stdexcept>
#include <string>

namespace {
const RateRow& Row(int rateIndex) {
    if (rateIndex < 0 || rateIndex >= static_cast<int>(kRateTable.size()))
        throw std::out_of_range("no bit rate for rate list entry " + std::to_string(rateIndex));
    return kRateTable[static_cast<std::size_t>(rateIndex)];
}

constexpr int kIdReplyByte = 4;
} // namespace

void ApplyBitRate(QlxProtocol& protocol, int rateIndex) {
    const RateRow& row = Row(rateIndex);
    // A rate change under a waiting exchange would garble its reply; the exchange that was to
    // follow is refused anyway.
    if (!protocol.Busy())
        protocol.Link().SetBitRate(row.operating);
}

int DetectBitRate(QlxProtocol& protocol, QByteArray& reply) {
    if (protocol.Busy()) { // see ApplyBitRate
        reply.clear();
        return -1;
    }
    for (int row = 0; row < static_cast<int>(kRateTable.size()); ++row) {
        protocol.Link().SetBitRate(Row(row).detection);
        if (protocol.ReadId(reply))
            return row;
    }
    protocol.Link().SetBitRate(Row(protocol.Selection().RateIndex()).detection);
    return -1;
}

int DetectDevice(QlxProtocol& protocol, DetectionView& view) {
    QByteArray reply;
    const int row = DetectBitRate(protocol, reply);
    if (row < 0)
        return kDetectFailed;
    view.SetRateIndex(row);
    view.SetIdIndex((static_cast<std::uint8_t>(reply[kIdReplyByte]) & 0x1F) + 1);

    QByteArray image;
    if (!protocol.ReadMemory(image))
        return kDetectFailed;
    view.SetVersionText(QString::number(ImageByte(image, image_pos::kVersion)));
    view.ImageToControls(image);
    if (!view.SlaveOffChecked())
        return kDetectSlave;

    std::int32_t position = 0;
    if (!protocol.SendPosition(position))
        return kDetectFailed;
    view.SetMovePosition(position / 10);
    std::int32_t stretch = 0;
    if (!protocol.ReadStretch(stretch))
        return kDetectFailed;
    view.SetStretchPosition(stretch);
    std::int32_t speed = 0;
    if (!protocol.ReadSpeed(speed))
        return kDetectFailed;
    view.SetSpeedPosition(speed);
    return kDetectComplete;
}
