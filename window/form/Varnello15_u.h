// TForm1, the main window: one fixed-size window whose caption is the status line. It owns every
// control, the 100 ms position timer and the busy flag. Plain C++: its controls come from the
// widget set the program is built with (window/controls/WidgetSet.h). Its methods are spread over
// this folder's sources by subject: start-up, close and the status line; port selection; the
// parameter fields, device operations and live motion; SAVE and OPEN; the position plot.
#pragma once

#include "varnello/platform/PortRegister.h"
#include "varnello/protocol/ByteLink.h"
#include "varnello/protocol/ParameterImage.h"
#include "varnello/serial/CommX.h"
#include "varnello/servo/ServoOperations.h"
#include "window/controls/Controls.h"
#include "window/plot/PositionHistory.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace varnello {
class CommXLink;
}
class TFileDialog;
class TPlotWindow;

// Where the window meets the machine. Each part left empty takes the real one; tests give their
// own, so that they never touch a shared settings file or the machine's ports.
struct Form1Environment {
    std::string settingsDir; // folder of Varnello.ini; the executable's
    std::function<varnello::PortRegister()> portRegister; // the serial ports, read afresh each time
    std::shared_ptr<varnello::PortDriver> portDriver;     // opens device paths for CommX1
};

// The results of DetectDevice.
enum DetectResult : int { kDetectFailed = 0, kDetectComplete = 1, kDetectSlave = 2 };

// The window is the status line the exchanges report to: its caption.
class TForm1 : public varnello::StatusSink {
public:
    // Run: the window as the program shows it (the start-up sequence has run). Skip: the window
    // exactly as its description creates it, for tools and tests that inspect the design.
    enum class StartUp { Run, Skip };

    // `arguments` is the whole command line, program name first.
    explicit TForm1(std::vector<std::string> arguments, StartUp startUp = StartUp::Run,
                    Form1Environment environment = {});
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window itself: its caption is the status line.
    TForm* Window = nullptr;

    // ---- Status line
    void SetStatus(const std::string& tag) override; // the caption: the base title and "[tag]"
    void SetBareTitle() override;                    // the caption becomes the base title

    // ---- Start-up and close
    void FormCreate();
    void EXIT_BTNClick();

    // ---- Port list, port selection and settings file
    void ListCommPorts();
    // Orders two entries of the port list by the number after their first three characters.
    static int ComparePortNames(const std::vector<std::string>& List, int Index1, int Index2);
    void CommPortDropDown();
    void CommPortCloseUp();
    // Selects the remembered port (by its number, else by its place in the list) and opens it;
    // a remembered port that is no longer listed opens nothing and says so.
    void LoadPortSetting();
    void OpenRememberedPort();
    void SavePortSetting();
    // The list's entry of the servo inside the program (--simulate); 0 when it is not listed.
    int SimulatedPortEntry() const;

    // ---- Parameter fields
    void SetDefaults();
    void RefreshEdits();
    void ScrollBarChange(TScrollBar* Sender);
    void ScrollBarChange2(TScrollBar* Sender);
    void QLXKeyDown(TEdit* Sender, int Key, TShiftState Shift);
    void QLXExit(TEdit* Sender);
    void QLXKeyDown2(TEdit* Sender, int Key, TShiftState Shift);
    void QLXExit2(TEdit* Sender);
    void QLXEnter2(TEdit* Sender);

    // ---- The parameter set in the controls, and the device exchanges the window runs
    // The fourteen values as the controls hold them.
    varnello::ParameterSet ControlValues() const;
    // Sets the thirteen controls of the set (not the offset, which only the device operations
    // write); the bars clamp, and the change handlers update the boxes.
    void SetControlValues(const varnello::ParameterSet& set);
    void ImageToControls(const std::string& image);
    // Finds the device's rate and ID and fills the lists, the version box, the editor and the
    // live bars with what it read: kDetectFailed, kDetectComplete, or kDetectSlave when the
    // device is a slave and its live values were not read.
    int DetectDevice();
    void ApplyBitRate(int rateIndex);
    // The chosen ID (index - 1) at the rate of the chosen row of the rate list.
    varnello::ServoAddress SelectedAddress() const;

    // ---- Device operations
    bool IdSelected();
    void ShowWriteRefusal();
    void IdNumberCloseUp();
    void WRID_BTNClick();
    void RATE_BTNClick();
    void VER_BTNClick();
    void OFFSET_BTNClick(TSpeedButton* Sender);
    void OFFSET_EKeyPress(int Key);
    void OFFSET_EExit();
    void READ_BTNClick();
    void PROGRAM_BTNClick();

    // ---- Live motion and free mode
    void MoveChange();
    void MoveScrollScroll(TScrollBar* Sender, int ScrollCode, int& ScrollPos);
    void Move_EKeyDown(int Key, TShiftState Shift);
    void Move_EExit();
    void AGL_EEnter();
    void AGL_EExit();
    void AGL_EKeyDown(int Key, TShiftState Shift);
    void StretchChange();
    void StretchScroll(TScrollBar* Sender, int ScrollCode, int& ScrollPos);
    void Stretch_EKeyDown(int Key, TShiftState Shift);
    void SpeedChange();
    void SpeedScroll(TScrollBar* Sender, int ScrollCode, int& ScrollPos);
    void Speed_EKeyDown(int Key, TShiftState Shift);
    void FreeClick();
    void TchTimer();

    // The device operations, over CommX1.
    varnello::ServoOperations& Servo() { return *FServo; }

    // ---- Parameter file (files/)
    void SaveBtnClick();
    void OpenBtnClick();
    TFileDialog* SaveDialog1 = nullptr;
    TFileDialog* OpenDialog1 = nullptr;
    // Test seam: runs inside a save after its write test, just before the new file replaces the
    // old one; a reason it returns fails the save there.
    std::function<std::string()> SaveFaultHook;

    // ---- Position plot (a window of its own, from the MOVE panel's right-click menu)
    void OpenPositionPlot();
    // A step test: the typed target is sent, then the position is read every 10 ms while the
    // output moves, under the stretch and speed in force, until it has stood still for a while.
    // Gives back why it did not start, or nothing.
    std::string StepTest(const std::string& typed);
    bool StepTestRunning() const { return FStep.has_value(); }
    // What FREE polled and the last step test read.
    const PositionHistory& History() const { return FHistory; }
    TPopupMenu* MoveMenu = nullptr;
    TMenuItem* PlotAction = nullptr;
    TPlotWindow* PositionPlot = nullptr;
    // A step test ended: how many samples over how long, or why it stopped.
    std::function<void(const std::string& outcome)> OnStepTestEnded;

    // Whether a write started by a live scroll bar is in progress.
    bool LiveWriteRunning() const { return FBusy; }

    // ---- Controls, named as the handlers know them (each also carries its name as objectName)
    TPanel* CommPanel = nullptr;
    TComboBox* CommPort = nullptr;
    TButton* WRID_BTN = nullptr;
    TComboBox* IdNumber = nullptr;
    TButton* RATE_BTN = nullptr;
    TComboBox* CommRate = nullptr;
    TButton* VER_BTN = nullptr;
    TEdit* VER_E = nullptr;

    TPanel* Panel3 = nullptr;
    TSpeedButton* OFFSET_DEC = nullptr;
    TEdit* OFFSET_E = nullptr;
    TSpeedButton* OFFSET_INC = nullptr;

    TPanel* QLXPanel = nullptr;
    TEdit* STR1_E = nullptr;
    TScrollBar* STR1 = nullptr;
    TEdit* SPD1_E = nullptr;
    TScrollBar* SPD1 = nullptr;
    TEdit* TMP_E = nullptr;
    TScrollBar* TMP = nullptr;
    TEdit* CUR_E = nullptr;
    TScrollBar* CUR = nullptr;
    TEdit* PUNCH_E = nullptr;
    TScrollBar* PUNCH = nullptr;
    TEdit* DBAND_E = nullptr;
    TScrollBar* DBAND = nullptr;
    TEdit* DUMP_E = nullptr;
    TScrollBar* DUMP = nullptr;
    TEdit* SAF_E = nullptr;
    TScrollBar* SAF = nullptr;

    TPanel* MovePanel = nullptr;
    TEdit* Move_E = nullptr;
    TScrollBar* Move = nullptr;
    TEdit* AGL_E = nullptr;
    TCheckBox* Free = nullptr;
    TEdit* Stretch_E = nullptr;
    TScrollBar* Stretch = nullptr;
    TEdit* Speed_E = nullptr;
    TScrollBar* Speed = nullptr;
    TTimer* Tch = nullptr;

    // The serial port: 115200 bit/s, 8E2, no flow control, 1000 ms receive time-out.
    varnello::TCommX* CommX1 = nullptr;

    TPanel* Panel1 = nullptr;
    TRadioButton* RCV_ON = nullptr;
    TRadioButton* RCV_OFF = nullptr;
    TRadioButton* KRKR_ON = nullptr;
    TRadioButton* KRKR_OFF = nullptr;
    TRadioButton* SLAVE_ON = nullptr;
    TRadioButton* SLAVE_OFF = nullptr;
    TEdit* UPLIM_E = nullptr;
    TEdit* UPLIM_A = nullptr;
    TScrollBar* UPLIM = nullptr;
    TEdit* LWLIM_E = nullptr;
    TEdit* LWLIM_A = nullptr;
    TScrollBar* LWLIM = nullptr;
    TSpeedButton* PROGRAM_BTN = nullptr;
    TSpeedButton* READ_BTN = nullptr;
    TSpeedButton* OpenBtn = nullptr;
    TSpeedButton* SaveBtn = nullptr;
    TSpeedButton* EXIT_BTN = nullptr;

private:
    // The window's description (Form1Layout.cpp): every control at its place, with the box its
    // bar is paired with and the handlers its events run.
    void CreateControls();
    // The pairs of the description linked: each parameter bar to its box, each box to its bar.
    void LinkBoxes();
    // The bindings of the description. Each runs `handler` through RunHandler, with `bound` (the
    // control that raised the event) before the event's own arguments.
    template <class Handler, class... Bound> auto On(Handler handler, Bound... bound);
    // The same, held back while an exchange waits for its reply (HeldBack): a click or choice
    // that would start an exchange.
    template <class Handler, class... Bound> auto Held(Handler handler, Bound... bound);
    // A key handler whose Enter sends: Enter is held back, with the text typed when it came.
    template <class Handler> auto HeldEnter(Handler handler, TEdit* box);
    // The close sequence: every way of closing the window runs it, and it never refuses.
    void FormCloseQuery();
    void CreateCommX();
    // The two file dialogs of SAVE and OPEN.
    void CreateFileDialogs();
    // The steps the device operations share.
    void UntickFree();
    void CommitTyping();
    // READ and PROGRAM: commit typing, untick FREE, and with an ID chosen set the rate.
    bool StartParameterExchange();
    // What was read of position, stretch and speed onto the live bars.
    void ShowLiveValues(const varnello::LiveValues& live);
    // Waits `ms` while timers run and user input is held back.
    static void WaitMs(int ms);
    // While an exchange waits for its reply, an operation that would start another one is held
    // back: it runs again once the exchange has ended. True when it was held back.
    bool HeldBack(std::function<void()> operation);
    // A live scroll bar's write: the shared steps of the three scroll handlers.
    void LiveScroll(TScrollBar* bar, int& ScrollPos, const std::function<void()>& write);
    // Stretch_E and Speed_E: Enter writes the typed value, kept within `range`.
    void LiveValueKeyDown(TEdit* box, TScrollBar* bar, int Key, varnello::ValueRange range,
                          varnello::ServoStatus (varnello::ServoOperations::*write)(
                              varnello::ServoAddress, std::int32_t));
    void SendTypedPosition(std::int64_t position);
    std::string SettingsFileName() const;
    // The MOVE panel's right-click menu and the step test's timer.
    void CreatePlotMenu();
    void RecordPosition(std::int32_t position);
    void StepTestTick();
    void EndStepTest(const std::string& outcome);
    // Why the chosen port did not open, in the port list's tooltip and a one-line note under
    // the window; empty clears both.
    void ShowPortReason(const std::string& reason);
    // The remembered port that was not listed at start-up (0: none), kept in the settings until
    // another port is chosen.
    std::int32_t FMissingPortNo = 0;
    // The plot's samples; a run's clock starts with a step test, or the first FREE sample.
    PositionHistory FHistory;
    std::optional<std::chrono::steady_clock::time_point> FRunClock;
    double RunSeconds() const;
    TTimer* FStepTimer = nullptr;
    struct StepRun {
        varnello::ServoAddress at;
        std::int32_t target = 0;
        std::int32_t last = -1; // the last position read
        int still = 0;          // readings in a row that found it there
        int samples = 0;
    };
    std::optional<StepRun> FStep;
    varnello::PortRegister CurrentPortRegister() const;
    // Set while a write started by a live scroll bar is in progress.
    bool FBusy = false;

    std::vector<std::string> FArguments;
    Form1Environment FEnvironment;
    // Held-back operations and other later calls run only while this lives.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    std::unique_ptr<TForm> FWindow;
    std::unique_ptr<varnello::TCommX> FCommX; // CommX1; outlives the link and the protocol over it
    std::unique_ptr<varnello::CommXLink> FLink;
    std::unique_ptr<varnello::QlxProtocol> FProtocol;
    std::unique_ptr<varnello::ServoOperations> FServo;
};
