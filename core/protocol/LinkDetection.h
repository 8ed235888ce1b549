// Settling the bit rate and the ID before the commands are sent. A device answers only at its own
// rate, so detection tries the ID read at each rate of the rate table in turn.
#pragma once

#include "core/protocol/ByteLink.h"
#include "core/protocol/QlxProtocol.h"

#include <array>
#include <cstdint>

// One row per entry of the rate list: the rate detection tries, the code the rate write stores
// in the parameter image, and the rate the link runs at.
struct RateRow {
    std::int32_t detection;
    std::int32_t code;
    std::int32_t operating;
};
inline constexpr std::array<RateRow, 3> kRateTable{{
    {115200, 10, 115200},
    {625000, 1, 625000},
    {1250000, 0, 1250000},
}};

// What device detection fills in: the selection, the version box, the parameter set and the
// live controls. The window implements it on its controls.
class DetectionView : public DeviceSelection {
public:
    virtual void SetVersionText(const QString& text) = 0;
    // Decodes the image into the parameter set.
    virtual void ImageToControls(const QByteArray& image) = 0;
    // False when the decoded set says the device is a slave.
    virtual bool SlaveOffChecked() const = 0;
    virtual void SetMovePosition(std::int32_t position) = 0; // the device position / 10
    virtual void SetStretchPosition(std::int32_t value) = 0;
    virtual void SetSpeedPosition(std::int32_t value) = 0;
};

// The results of DetectDevice.
enum DetectResult : int { kDetectFailed = 0, kDetectComplete = 1, kDetectSlave = 2 };

// Sets the link to the operating rate of the row; a row outside the table throws
// std::out_of_range. While another exchange waits, the rate is left alone, and detection finds
// nothing: changing the rate under it would garble its reply.
void ApplyBitRate(QlxProtocol& protocol, int rateIndex);
// The row at which a device answered the ID read, the link left at that rate and its 5-byte
// reply in `reply`; or -1, with the link back at the rate the rate list shows.
int DetectBitRate(QlxProtocol& protocol, QByteArray& reply);
// Finds the device's rate and ID and fills the view, which must be the protocol's own selection
// (the commands after the ID read carry the ID it sets):
// kDetectFailed, kDetectComplete, or kDetectSlave when the device is a slave and its live values
// were not read. A failure after the device was found leaves what was filled so far.
int DetectDevice(QlxProtocol& protocol, DetectionView& view);
