// One connection of varnello-cli to a servo: the port opened with the window's line settings
// (8E2, no flow control) or the simulated servo, the command exchange over it, and the servo's
// ID and rate as the exchange's selection. It is also the view that device detection fills.
#pragma once

#include "cli/CliOptions.h"
#include "core/protocol/LinkDetection.h"
#include "core/protocol/ParameterImage.h"
#include "core/protocol/QlxProtocol.h"

#include <QString>
#include <memory>

class PollEventHost;
class SimulatedServo;
class TCommX;

// Ends a command: the exit status and the one line that says why.
struct CliFailure {
    int exitStatus;
    QString message;
};

// No servo answered the ID read at any rate of the rate table.
inline CliFailure NoServoAtAnyRate() {
    return {kExitNoAnswer,
            QStringLiteral("no servo answered the ID read at 115200, 625000 or 1250000 bit/s")};
}

class CliSession : public DetectionView {
public:
    // Opens `port`, or makes the simulated servo when the request says --simulate (then `port`
    // is not used). Throws CliFailure with kExitPort when the port cannot be opened.
    CliSession(const CliRequest& request, const CliPort& port);
    ~CliSession() override;
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    QlxProtocol& Protocol() { return *FProtocol; }

    // Settles the ID and rate of the servo to talk to. An ID and a rate given are taken as they
    // are (with --id alone the rate is 115200, unless `findPresentRate`); what is missing is
    // found by the ID read: at the given rate, or at each rate in turn. Throws CliFailure with
    // kExitNoAnswer when no servo answers.
    void Reach(const CliRequest& request, bool findPresentRate = false);
    int Id() const { return FIdIndex - 1; }
    std::int32_t Rate() const;
    // "ID 3 at 625000 bit/s", for messages.
    QString Device() const;
    // Sets the ID the next commands carry.
    void SelectId(int id) { FIdIndex = id + 1; }

    // What device detection filled in.
    const ParameterSet& Parameters() const { return FParameters; }
    const QString& VersionText() const { return FVersionText; }
    std::int32_t MovePosition() const { return FMove; }
    std::int32_t StretchValue() const { return FStretch; }
    std::int32_t SpeedValue() const { return FSpeed; }

    // DetectionView
    int IdIndex() const override { return FIdIndex; }
    void SetIdIndex(int index) override { FIdIndex = index; }
    int RateIndex() const override { return FRateIndex; }
    void SetRateIndex(int index) override { FRateIndex = index; }
    void SetVersionText(const QString& text) override { FVersionText = text; }
    void ImageToControls(const QByteArray& image) override {
        ::ImageToControls(image, FParameters);
    }
    bool SlaveOffChecked() const override { return !FParameters.slave; }
    void SetMovePosition(std::int32_t position) override { FMove = position; }
    void SetStretchPosition(std::int32_t value) override { FStretch = value; }
    void SetSpeedPosition(std::int32_t value) override { FSpeed = value; }

private:
    void OpenPort(const CliRequest& request, const CliPort& port);

    // The program has no caption: the exchange's status texts go nowhere.
    class NoStatus : public StatusSink {
    public:
        void SetStatus(const QString&) override {}
        void SetBareTitle() override {}
    } FStatus;

    std::unique_ptr<SimulatedServo> FServo;
    std::unique_ptr<PollEventHost> FHost; // the loop FComm waits in
    std::unique_ptr<TCommX> FComm;
    std::unique_ptr<ByteLink> FLink;
    std::unique_ptr<QlxProtocol> FProtocol;
    int FIdIndex = 0;
    int FRateIndex = 0;
    ParameterSet FParameters;
    QString FVersionText;
    std::int32_t FMove = -1;
    std::int32_t FStretch = -1;
    std::int32_t FSpeed = -1;
};
