// What the command exchange needs of the world: a byte link that echoes, a place for the status
// text, and the window's choice of device ID and bit rate. The serial component implements the
// link (CommXLink.h); unit tests use an in-memory one, and the window or the command-line tool
// supply the rest.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class ByteLink {
public:
    virtual ~ByteLink() = default;
    // Throws away whatever has arrived and not been read.
    virtual void PurgeReceive() = 0;
    // Queues bytes for sending and returns at once.
    virtual void SendString(const QByteArray& bytes) = 0;
    // Reads up to `count` bytes, waiting until that many have arrived or the link's receive
    // time-out has run out: the number read, or -1 when the port is not open.
    virtual std::int32_t Read(char* buffer, std::int32_t count) = 0;
    virtual std::int32_t BitRate() const = 0;
    // Takes effect at once on an open port; a closed one uses it at its next opening.
    virtual void SetBitRate(std::int32_t rate) = 0;
};

// The status line: the caller shows the tag as a whole status text, or the bare title.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetStatus(const QString& tag) = 0;
    virtual void SetBareTitle() = 0;
};

// The window's ID list and rate list, as indexes: ID index 0 is "what number" (no ID chosen),
// 1 to 32 are the IDs 0 to 31; rate index 0 to 2 is a row of the rate table.
class DeviceSelection {
public:
    virtual ~DeviceSelection() = default;
    virtual int IdIndex() const = 0;
    virtual void SetIdIndex(int index) = 0;
    virtual int RateIndex() const = 0;
    virtual void SetRateIndex(int index) = 0;
};
