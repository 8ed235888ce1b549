// TForm1: construction, the start-up and close sequences, and the status line.
#include "window/form/Varnello15_u.h"

#include "varnello/platform/SystemPortDriver.h"
#include "varnello/protocol/CommXLink.h"
#include "varnello/protocol/QlxProtocol.h"
#include "varnello/serial/ServoLine.h"
#include "window/dialogs/WindowFont.h"
#include "window/form/ApplicationTitle.h"
#include "window/form/ErrorReport.h"
#include "window/form/Icons.h"
#include "window/form/StatusLine.h"
#include "window/plot/PlotWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

using namespace varnello;

TForm1::TForm1(const QStringList& arguments, StartUp startUp, Form1Environment environment)
    : FArguments(arguments), FEnvironment(std::move(environment)) {
    setObjectName(QStringLiteral("Form1"));
    // A fixed-size dialog-style window: no resizing, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(498, 313);
    setFont(WindowFont());
    setWindowIcon(ProjectIcon(QStringLiteral("varnello")));
    CreateControls();
    CreateCommX();
    FLink = std::make_unique<CommXLink>(*CommX1);
    FProtocol = std::make_unique<QlxProtocol>(*FLink, *this);
    // The pause after a write lets timers run but holds user input back until it ends.
    FProtocol->SetPause(&TForm1::WaitMs);
    FServo = std::make_unique<ServoOperations>(*FProtocol);
    ConnectHandlers();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (startUp == StartUp::Run)
        RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::SetStatus(const QString& tag) {
    setWindowTitle(StatusText(tag));
}

void TForm1::WaitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::SetBareTitle() {
    setWindowTitle(kBaseTitle);
}

void TForm1::CreateCommX() {
    FCommX = std::make_unique<TCommX>(FEventHost, FEnvironment.portDriver ? FEnvironment.portDriver
                                                                          : SystemPortDriver());
    CommX1 = FCommX.get();
    ConfigureServoLine(*CommX1, 115200);
    // COM numbers become device paths through the register, read afresh at each opening.
    CommX1->SetPortResolver(
        [this](std::int32_t portNo) { return CurrentPortRegister().DevicePathFor(portNo); });
}

void TForm1::ConnectHandlers() {
    // Every handler runs through RunHandler: an error it does not catch ends it and is shown by
    // the general error report, and the window goes on.
    auto on = [this](auto* sender, auto signal, auto handler) {
        connect(sender, signal, this, [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    };
    on(EXIT_BTN, &QToolButton::clicked, &TForm1::EXIT_BTNClick);
    on(CommPort, &TComboBox::DropDown, &TForm1::CommPortDropDown);
    // Choosing a port closes the one in use: never under an exchange that waits for its reply.
    connect(CommPort, &TComboBox::CloseUp, this, [this] {
        RunHandler([&] {
            if (!HeldBack([this] { CommPortCloseUp(); }))
                CommPortCloseUp();
        });
    });

    for (TScrollBar* bar : {STR1, SPD1, TMP, CUR, PUNCH, DBAND, DUMP, SAF})
        connect(bar, &QScrollBar::valueChanged, this,
                [this, bar] { RunHandler([&] { ScrollBarChange(bar); }); });
    for (TScrollBar* bar : {UPLIM, LWLIM})
        connect(bar, &QScrollBar::valueChanged, this,
                [this, bar] { RunHandler([&] { ScrollBarChange2(bar); }); });
    ConnectEditorHandlers();
    ConnectFileHandlers();
    ConnectPlotHandlers();
}

void TForm1::FormCreate() {
    SetApplicationTitle(ApplicationTitleFromArguments(FArguments));
    SetBareTitle();
    // Qt paints every widget through a backing store, so the window is double-buffered already.
    FBusy = false;

    IdNumber->clear();
    IdNumber->addItem(QStringLiteral("what number"));
    for (int id = 0; id <= 31; ++id)
        IdNumber->addItem(QString::number(id));
    IdNumber->setCurrentIndex(0);

    ListCommPorts();
    LoadPortSetting();
    CommPortCloseUp();

    CommRate->clear();
    CommRate->addItems(
        {QStringLiteral("115200"), QStringLiteral("625000"), QStringLiteral("1250000")});
    CommRate->setCurrentIndex(0);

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
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    RunHandler([this] { FormCloseQuery(); });
    event->accept(); // closing is never refused
}

void TForm1::FormCloseQuery() {
    // Unticking runs the free-mode handling only when the box was ticked, which stops the poll
    // before the settings are stored and the port is closed.
    // The port is closed on every way out: closing the window never fails.
    const auto closePort = qScopeGuard([this] { CommX1->Close(); });
    SetChecked(Free, false);
    if (FStep)
        EndStepTest({});
    if (PositionPlot)
        PositionPlot->close(); // a window of its own would keep the program running
    SavePortSetting();
}
