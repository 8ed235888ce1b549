// TForm1: construction, the start-up and close sequences, and the status line.
#include "window/form/Varnello15_u.h"

#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/serial/ServoLine.h"
#include "window/controls/ApplicationTitle.h"
#include "window/controls/ErrorReport.h"
#include "window/controls/StatusLine.h"
#include "window/controls/WidgetSet.h"
#include "window/form/OnExit.h"
#include "window/plot/PlotWindow.h"

using namespace varnello;

TForm1::TForm1(std::vector<std::string> arguments, StartUp startUp, Form1Environment environment)
    : FArguments(std::move(arguments)), FEnvironment(std::move(environment)) {
    FWindow = Widgets().CreateForm("Form1");
    Window = FWindow.get();
    // A fixed-size dialog-style window: no resizing, no minimise or maximise box.
    Window->SetClientSize(498, 313);
    Window->SetIcon("varnello");
    CreateControls();
    CreateCommX();
    FLink = std::make_unique<CommXLink>(*CommX1);
    FProtocol = std::make_unique<QlxProtocol>(*FLink, *this);
    // The pause after a write lets timers run but holds user input back until it ends.
    FProtocol->SetPause(&TForm1::WaitMs);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
    CreateFileDialogs();
    CreatePlotMenu();
    Window->CentreOnScreen();
    if (startUp == StartUp::Run)
        RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::SetStatus(const std::string& tag) {
    Window->SetCaption(StatusText(tag));
}

void TForm1::WaitMs(int ms) {
    Widgets().Pause(ms);
}

void TForm1::SetBareTitle() {
    Window->SetCaption(kBaseTitle);
}

void TForm1::CreateCommX() {
    FCommX = std::make_unique<TCommX>(
        Widgets().Host(), FEnvironment.portDriver ? FEnvironment.portDriver : SystemPortDriver());
    CommX1 = FCommX.get();
    ConfigureServoLine(*CommX1, kRateTable[0].operating); // the rate list's first row
    // COM numbers become device paths through the register, read afresh at each opening.
    CommX1->SetPortResolver(
        [this](std::int32_t portNo) { return CurrentPortRegister().DevicePathFor(portNo); });
}

void TForm1::FormCreate() {
    SetApplicationTitle(ApplicationTitleFromArguments(FArguments));
    SetBareTitle();
    // The widget set paints through a backing store, so the window is double-buffered already.
    FBusy = false;

    IdNumber->Clear();
    IdNumber->AddItem("what number");
    for (int id = 0; id <= 31; ++id)
        IdNumber->AddItem(std::to_string(id));
    IdNumber->SetItemIndex(0);

    ListCommPorts();
    OpenRememberedPort();

    CommRate->Clear();
    for (const RateRow& rate : kRateTable)
        CommRate->AddItem(rate.text);
    CommRate->SetItemIndex(0);

    // The links must be in place before the defaults: their change handling writes each new
    // position into the linked box.
    LinkBoxes();

    SetDefaults();
}

void TForm1::EXIT_BTNClick() {
    Window->Close();
}

void TForm1::FormCloseQuery() {
    // Unticking runs the free-mode handling only when the box was ticked, which stops the poll
    // before the settings are stored and the port is closed.
    // The port is closed on every way out: closing the window never fails.
    const OnExit closePort{[this] { CommX1->Close(); }};
    SetChecked(Free, false);
    if (FStep)
        EndStepTest({});
    if (PositionPlot)
        PositionPlot->Close(); // a window of its own would keep the program running
    Widgets().ShowNote(*Window, {});
    SavePortSetting();
}
