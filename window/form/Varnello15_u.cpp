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
    ConnectHandlers();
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
    ConfigureServoLine(*CommX1, 115200);
    // COM numbers become device paths through the register, read afresh at each opening.
    CommX1->SetPortResolver(
        [this](std::int32_t portNo) { return CurrentPortRegister().DevicePathFor(portNo); });
}

void TForm1::ConnectHandlers() {
    // Every handler runs through RunHandler: an error it does not catch ends it and is shown by
    // the general error report, and the window goes on.
    Window->OnClose = [this] { RunHandler([this] { FormCloseQuery(); }); };
    EXIT_BTN->OnClick = [this] { RunHandler([this] { EXIT_BTNClick(); }); };
    CommPort->OnDropDown = [this] { RunHandler([this] { CommPortDropDown(); }); };
    // Choosing a port closes the one in use: never under an exchange that waits for its reply.
    CommPort->OnCloseUp = [this] {
        RunHandler([&] {
            if (!HeldBack([this] { CommPortCloseUp(); }))
                CommPortCloseUp();
        });
    };

    for (TScrollBar* bar : {STR1, SPD1, TMP, CUR, PUNCH, DBAND, DUMP, SAF})
        bar->OnChange = [this, bar] { RunHandler([&] { ScrollBarChange(bar); }); };
    for (TScrollBar* bar : {UPLIM, LWLIM})
        bar->OnChange = [this, bar] { RunHandler([&] { ScrollBarChange2(bar); }); };
    ConnectEditorHandlers();
    ConnectFileHandlers();
    ConnectPlotHandlers();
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
    for (const char* rate : {"115200", "625000", "1250000"})
        CommRate->AddItem(rate);
    CommRate->SetItemIndex(0);

    // The links must be in place before the defaults: their change handling writes each new
    // position into the linked box.
    STR1->Link = STR1_E;
    SPD1->Link = SPD1_E;
    TMP->Link = TMP_E;
    CUR->Link = CUR_E;
    PUNCH->Link = PUNCH_E;
    DBAND->Link = DBAND_E;
    SAF->Link = SAF_E;
    DUMP->Link = DUMP_E;
    STR1_E->Link = STR1;
    SPD1_E->Link = SPD1;
    TMP_E->Link = TMP;
    CUR_E->Link = CUR;
    PUNCH_E->Link = PUNCH;
    DBAND_E->Link = DBAND;
    SAF_E->Link = SAF;
    UPLIM_E->Link = UPLIM;
    LWLIM_E->Link = LWLIM;
    UPLIM_A->Link = UPLIM;
    LWLIM_A->Link = LWLIM;
    DUMP_E->Link = DUMP;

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
