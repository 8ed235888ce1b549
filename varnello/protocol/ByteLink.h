// What the command exchange needs of the world: a byte link that echoes, and a place for the
// status text. The serial component implements the link (CommXLink.h); unit tests use an
// in-memory one, and the window or the command-line tool supply the status.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace varnello {

class ByteLink {
public:
    virtual ~ByteLink() = default;
    // Throws away whatever has arrived and not been read.
    virtual void PurgeReceive() = 0;
    // Queues bytes for sending and returns at once.
    virtual void SendString(const std::string& bytes) = 0;
    // Reads up to `count` bytes, waiting until that many have arrived or the link's receive
    // time-out has run out: the number read, or -1 when the port is not open or the line failed.
    virtual std::int32_t Read(char* buffer, std::int32_t count) = 0;
    // The same, waiting until `deadline` instead of the link's time-out (a deadline already past
    // still takes what has arrived).
    virtual std::int32_t ReadUntil(char* buffer, std::int32_t count,
                                   std::chrono::steady_clock::time_point deadline) = 0;
    // False once the port is closed; a line that failed under an open port is still open.
    virtual bool IsOpen() const = 0;
    virtual std::int32_t BitRate() const = 0;
    // Takes effect at once on an open port; a closed one uses it at its next opening.
    virtual void SetBitRate(std::int32_t rate) = 0;
};

// The status line: the caller shows the tag as a whole status text, or the bare title.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatus(const std::string& tag) = 0;
    virtual void SetBareTitle() = 0;
};

// A status line that shows nothing, for callers without a caption.
class NoStatus : public StatusSink {
public:
    void SetStatus(const std::string&) override {}
    void SetBareTitle() override {}
};

} // namespace varnello
