// TForm1: the port list, the choice of a port and the remembered choice in Varnello.ini.
#include "varnello/ini/IniStore.h"
#include "varnello/ini/WholeNumber.h"
#include "varnello/platform/SettingsLocation.h"
#include "varnello/serial/ServoLine.h"
#include "window/form/CommErrorText.h"
#include "window/form/PortFailureReport.h"
#include "window/form/StatusLine.h"
#include "window/form/Varnello15_u.h"

#include <QDir>
#include <QShowEvent>
#include <QToolTip>
#include <algorithm>
#include <numeric>

using namespace varnello;

namespace {
constexpr char kSection[] = "Zepmor";
constexpr char kKey[] = "CommPort";

// The number after an entry's first three characters ("COM10" gives 10).
std::optional<std::int32_t> PortNumberOf(const QString& entry) {
    return ReadWholeNumber(entry.mid(3).toStdString());
}
} // namespace

PortRegister TForm1::CurrentPortRegister() const {
    return FEnvironment.portRegister ? FEnvironment.portRegister() : PortRegister::FromSystem();
}

QString TForm1::SettingsFileName() const {
    const QString name = QStringLiteral("Varnello.ini");
    if (!FEnvironment.settingsDir.isEmpty())
        return QDir(FEnvironment.settingsDir).filePath(name);
    return QString::fromStdString(SettingsFilePath(name.toStdString()));
}

int TForm1::ComparePortNames(const QStringList& List, int Index1, int Index2) {
    // Names whose rest is not a number have no order of their own: they go after the numbered
    // ones and keep the register's order among themselves.
    const auto a = PortNumberOf(List[Index1]);
    const auto b = PortNumberOf(List[Index2]);
    if (a && b)
        return *a > *b ? 1 : *a < *b ? -1 : 0;
    return a ? -1 : b ? 1 : 0;
}

void TForm1::ListCommPorts() {
    const std::optional<std::vector<RegisteredPort>> ports = CurrentPortRegister().Ports();
    if (!ports)
        return; // an unreadable register leaves the list, and its selection, as they were
    const QString remembered = CommPort->currentIndex() >= 0 ? CommPort->currentText() : QString();

    QStringList names;
    for (const RegisteredPort& port : *ports)
        names << QString::fromStdString(port.name);
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [&names](int a, int b) { return ComparePortNames(names, a, b) < 0; });

    CommPort->clear();
    CommPort->addItem(QStringLiteral("OFF"));
    for (const int i : order) {
        CommPort->addItem(names[i]);
        CommPort->setItemData(CommPort->count() - 1, QString::fromStdString((*ports)[i].devicePath),
                              Qt::ToolTipRole);
    }
    const int found = CommPort->findText(remembered, Qt::MatchFixedString);
    CommPort->setCurrentIndex(found >= 0 && !remembered.isEmpty() ? found : 0);
}

void TForm1::CommPortDropDown() {
    ListCommPorts();
}

void TForm1::CommPortCloseUp() {
    SetChecked(Free, false); // stops the position poll before the port is closed
    CommX1->Close();
    ShowPortReason({});
    if (CommPort->currentIndex() == 0) {
        SetStatus(QStringLiteral("COM OFF"));
        return;
    }
    // The caption names the port the component holds; the cause goes to standard error and to
    // the port list's tooltip and hint, since the caption alone cannot tell a missing adapter
    // from a permission problem.
    auto fail = [this](const QString& line, const QString& reason) {
        ReportPortFailure(line);
        SetStatus(QStringLiteral("COM%1 NG").arg(CommX1->PortNo()));
        CommX1->Close();
        ShowPortReason(reason);
    };
    const QString entry = CommPort->currentIndex() >= 0 ? CommPort->currentText() : QString();
    const std::optional<std::int32_t> number = PortNumberOf(entry);
    if (!number)
        return fail(EntryWithoutNumberLine(entry), EntryWithoutNumberReason(entry));
    try {
        CommX1->SetPortNo(*number);
        try {
            CommX1->Open();
        } catch (const ECommError& error) {
            const std::string path = CurrentPortRegister().DevicePathFor(*number);
            const QString message = CommErrorText(error.Message());
            const PortOpenFailure failure = CommX1->LastOpenFailure();
            return fail(OpenFailureLine(*number, path, failure, message),
                        OpenFailureReason(*number, path, failure, message));
        }
        PrepareOpenedServoLine(*CommX1);
        SetStatus(QStringLiteral("COM%1 OK").arg(*number));
    } catch (const ECommError& error) {
        const QString message = CommErrorText(error.Message());
        fail(SettingFailureLine(*number, message), SettingFailureReason(*number, message));
    }
}

void TForm1::ShowPortReason(const QString& reason) {
    const QString shown = FPortHint;
    CommPort->setToolTip(reason);
    FPortHint = reason;
    if (!shown.isEmpty() && QToolTip::isVisible() && QToolTip::text() == shown)
        QToolTip::hideText();
    if (!reason.isEmpty() && isVisible())
        ShowPortHint();
}

void TForm1::ShowPortHint() {
    // Under the port list, for as long as it takes to read; the tooltip keeps it afterwards.
    QToolTip::showText(CommPort->mapToGlobal(QPoint(0, CommPort->height())), FPortHint, CommPort,
                       {}, 10000);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A remembered port that did not open at start-up is explained once the window is up.
    if (!FPortHint.isEmpty() && !event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (!FPortHint.isEmpty())
                ShowPortHint();
        });
}

void TForm1::LoadPortSetting() {
    int index = 0;
    try {
        IniStore ini(SettingsFileName().toStdString());
        index = ini.ReadInteger(kSection, kKey, 0);
        ini.UpdateFile(); // creates an empty file at first start; a failure is of no concern
    } catch (const IniFileError&) {
        // A file that cannot be read is neither used nor rewritten: start with "OFF".
    }
    // A remembered index outside the list (ports removed since, or -1 after an empty list)
    // selects "OFF" rather than nothing, which would try to open COM1 on a machine where that
    // may be some other device.
    CommPort->setCurrentIndex(index >= 0 && index < CommPort->count() ? index : 0);
}

void TForm1::SavePortSetting() {
    try {
        IniStore ini(SettingsFileName().toStdString());
        if (!ini.UpdateFile())
            return; // nothing is stored where nothing can be written
        ini.WriteInteger(kSection, kKey, CommPort->currentIndex());
        ini.UpdateFile();
    } catch (const IniFileError&) {
        // A file that cannot be read is left as it is: rewriting it would lose what it holds.
    }
}
