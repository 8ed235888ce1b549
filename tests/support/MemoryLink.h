// Test helper: an in-memory byte link, a status line that records what it showed, a fixed device
// selection and a detection view that records what detection filled in, for running the command
// exchange without a serial port or a window.
//
// The peer function plays the line: it gets each frame sent (and the link's rate at that moment)
// and returns what comes back, echo included. Read hands out what has come back, up to the count
// asked for, at once; a reply shorter than asked stands for one that timed out.
#pragma once

#include "core/protocol/ByteLink.h"
#include "core/protocol/LinkDetection.h"
#include "core/protocol/ParameterImage.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class MemoryLink : public ByteLink {
public:
    std::function<QByteArray(const QByteArray& frame, std::int32_t rate)> peer;
    // Runs once inside the next Read, as an event handler would run inside its wait.
    std::function<void()> duringRead;
    bool open = true;

    std::vector<QByteArray> sent;
    std::vector<std::int32_t> rates; // every rate set, in order
    int purges = 0;
    QByteArray pending;

    void PurgeReceive() override {
        ++purges;
        pending.clear();
    }
    void SendString(const QByteArray& bytes) override {
        sent.push_back(bytes);
        if (peer)
            pending += peer(bytes, rate_);
    }
    std::int32_t Read(char* buffer, std::int32_t count) override {
        if (auto hook = std::exchange(duringRead, nullptr))
            hook();
        if (!open)
            return -1;
        const auto n = std::min<qsizetype>(count, pending.size());
        std::copy_n(pending.constData(), n, buffer);
        pending.remove(0, n);
        return static_cast<std::int32_t>(n);
    }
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
    QStringList shown;
    void SetStatus(const QString& tag) override { shown << tag; }
    void SetBareTitle() override { shown << QString(); }
};

class FixedSelection : public DeviceSelection {
public:
    int idIndex = 1;
    int rateIndex = 0;
    int IdIndex() const override { return idIndex; }
    void SetIdIndex(int index) override { idIndex = index; }
    int RateIndex() const override { return rateIndex; }
    void SetRateIndex(int index) override { rateIndex = index; }
};

// Holds what device detection fills in; -1 and "unset" mark what it left alone.
class RecordingView : public DetectionView {
public:
    int idIndex = 0;
    int rateIndex = 0;
    QString version = QStringLiteral("unset");
    std::optional<ParameterSet> parameters;
    std::int32_t move = -1;
    std::int32_t stretch = -1;
    std::int32_t speed = -1;

    int IdIndex() const override { return idIndex; }
    void SetIdIndex(int index) override { idIndex = index; }
    int RateIndex() const override { return rateIndex; }
    void SetRateIndex(int index) override { rateIndex = index; }
    void SetVersionText(const QString& text) override { version = text; }
    void ImageToControls(const QByteArray& image) override {
        ParameterSet set;
        ::ImageToControls(image, set);
        parameters = set;
    }
    bool SlaveOffChecked() const override { return !parameters || !parameters->slave; }
    void SetMovePosition(std::int32_t position) override { move = position; }
    void SetStretchPosition(std::int32_t value) override { stretch = value; }
    void SetSpeedPosition(std::int32_t value) override { speed = value; }
};

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}
