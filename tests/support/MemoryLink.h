// Test helper: an in-memory byte link and a status line that records what it showed, for running
// the command exchange and the servo operations without a serial port or a window.
//
// The peer function plays the line: it gets each frame sent (and the link's rate at that moment)
// and returns what comes back, echo included. Read hands out what has come back, up to the count
// asked for, at once; a reply shorter than asked stands for one that timed out.
#pragma once

#include "varnello/protocol/ByteLink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

class MemoryLink : public ByteLink {
public:
    std::function<std::string(const std::string& frame, std::int32_t rate)> peer;
    // Runs once inside the next Read, as an event handler would run inside its wait.
    std::function<void()> duringRead;
    bool open = true;
    bool hungUp = false; // Read fails under an open port, as on an unplugged adapter

    std::vector<std::string> sent;
    std::vector<std::int32_t> rates; // every rate set, in order
    int purges = 0;
    std::string pending;

    void PurgeReceive() override {
        ++purges;
        pending.clear();
    }
    void SendString(const std::string& bytes) override {
        sent.push_back(bytes);
        if (peer)
            pending += peer(bytes, rate_);
    }
    std::int32_t Read(char* buffer, std::int32_t count) override {
        if (auto hook = std::exchange(duringRead, nullptr))
            hook();
        if (!open || hungUp)
            return -1;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), pending.size());
        std::copy_n(pending.data(), n, buffer);
        pending.erase(0, n);
        return static_cast<std::int32_t>(n);
    }
    // The in-memory line has nothing on its way: a deadline changes nothing.
    std::int32_t ReadUntil(char* buffer, std::int32_t count,
                           std::chrono::steady_clock::time_point) override {
        return Read(buffer, count);
    }
    bool IsOpen() const override { return open; }
    std::int32_t BitRate() const override { return rate_; }
    void SetBitRate(std::int32_t rate) override {
        rate_ = rate;
        rates.push_back(rate);
    }

private:
    std::int32_t rate_ = 9600;
};

// Records each status: the tag, or "" for the bare title.
class RecordingStatus : public StatusSink {
public:
    std::vector<std::string> shown;
    void SetStatus(const std::string& tag) override { shown.push_back(tag); }
    void SetBareTitle() override { shown.emplace_back(); }
};

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// Two-digit lower-case hex, blank-separated, for readable failures.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
        text += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return text;
}
