// The serial component as the command exchange's byte link.
#pragma once

#include "varnello/protocol/ByteLink.h"
#include "varnello/serial/CommX.h"

namespace varnello {

class CommXLink : public ByteLink {
public:
    explicit CommXLink(TCustomCommX& comm) : FComm(comm) {}

    void PurgeReceive() override { FComm.PurgeReceive(); }
    void SendString(const std::string& bytes) override { FComm.SendString(bytes); }
    std::int32_t Read(char* buffer, std::int32_t count) override {
        return FComm.Read(buffer, count);
    }
    std::int32_t ReadUntil(char* buffer, std::int32_t count,
                           std::chrono::steady_clock::time_point deadline) override {
        return FComm.ReadUntil(buffer, count, deadline);
    }
    bool IsOpen() const override { return FComm.IsOpen(); }
    std::int32_t BitRate() const override { return FComm.BitRate(); }
    void SetBitRate(std::int32_t rate) override { FComm.SetBitRate(rate); }

private:
    TCustomCommX& FComm;
};

} // namespace varnello
