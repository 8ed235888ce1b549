// TForm1: the port list, the choice of a port and the remembered choice in Varnello.ini.
#include "varnello/files/IniFileWriter.h"
#include "varnello/ini/IniStore.h"
#include "varnello/ini/WholeNumber.h"
#include "varnello/platform/SettingsLocation.h"
#include "varnello/serial/ServoLine.h"
#include "varnello/simulated/SimulatedPortDriver.h"
#include "varnello/simulated/SimulatedPortEntry.h"
#include "window/controls/WidgetSet.h"
#include "window/form/PortFailureReport.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/CommErrorText.h"

#include <algorithm>
#include <numeric>

using namespace varnello;

namespace {
constexpr char kSection[] = "Zepmor";
// The place in the list, which older copies read, and the number of the port at that place,
// which finds the same port when the list has changed (0 for "OFF", -1 for an entry without a
// number, which never opens).
constexpr char kKey[] = "CommPort";
constexpr char kNumberKey[] = "CommPortNo";
// Whether a --simulate run chose the servo inside the program. Kept apart from the two keys above,
// which a start without --simulate reads: there the simulated port does not exist, and
// remembering it would only make that start fail on it.
constexpr char kSimulatedKey[] = "CommPortSimulated";

// The number after an entry's first three characters ("COM10" gives 10).
std::optional<std::int32_t> PortNumberOf(const std::string& entry) {
    return ReadWholeNumber(entry.size() > 3 ? std::string_view(entry).substr(3)
                                            : std::string_view());
}

std::string ComName(std::int32_t number) {
    return "COM" + std::to_string(number);
}
} // namespace

PortRegister TForm1::CurrentPortRegister() const {
    return FEnvironment.portRegister ? FEnvironment.portRegister() : PortRegister::FromSystem();
}

std::string TForm1::SettingsFileName() const {
    const std::string name = "Varnello.ini";
    if (!FEnvironment.settingsDir.empty())
        return FEnvironment.settingsDir + "/" + name;
    return SettingsFilePath(name);
}

int TForm1::ComparePortNames(const std::vector<std::string>& List, int Index1, int Index2) {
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
    const std::string remembered = CommPort->ItemIndex() >= 0 ? CommPort->Text() : std::string();

    std::vector<std::string> names;
    for (const RegisteredPort& port : *ports)
        names.push_back(port.name);
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [&names](int a, int b) { return ComparePortNames(names, a, b) < 0; });

    CommPort->Clear();
    CommPort->AddItem("OFF");
    for (const int i : order)
        CommPort->AddItem(names[i], (*ports)[i].devicePath);
    const int found = remembered.empty() ? -1 : CommPort->IndexOf(remembered);
    CommPort->SetItemIndex(found >= 0 ? found : 0);
}

void TForm1::CommPortDropDown() {
    ListCommPorts();
}

void TForm1::CommPortCloseUp() {
    FMissingPortNo = 0;
    SetChecked(Free, false); // stops the position poll before the port is closed
    CommX1->Close();
    ShowPortReason({});
    if (CommPort->ItemIndex() == 0) {
        SetStatus("COM OFF");
        return;
    }
    // The caption names the port the component holds; the cause goes to standard error and to
    // the port list's tooltip and the note under the window, since the caption alone cannot tell a
    // missing adapter from a permission problem.
    auto fail = [this](const std::string& line, const std::string& reason) {
        ReportPortFailure(line);
        SetStatus(ComName(CommX1->PortNo()) + " NG");
        CommX1->Close();
        ShowPortReason(reason);
    };
    const std::string entry = CommPort->Text();
    const std::optional<std::int32_t> number = PortNumberOf(entry);
    if (!number)
        return fail(EntryWithoutNumberLine(entry), EntryWithoutNumberReason(entry));
    try {
        CommX1->SetPortNo(*number);
        try {
            CommX1->Open();
        } catch (const ECommError& error) {
            const std::string path = CurrentPortRegister().DevicePathFor(*number);
            const std::string message = CommErrorText(error.Message());
            const PortOpenFailure failure = CommX1->LastOpenFailure();
            return fail(OpenFailureLine(*number, path, failure, message),
                        OpenFailureReason(*number, path, failure, message));
        }
        PrepareOpenedServoLine(*CommX1);
        SetStatus(ComName(*number) + " OK");
    } catch (const ECommError& error) {
        const std::string message = CommErrorText(error.Message());
        fail(SettingFailureLine(*number, message), SettingFailureReason(*number, message));
    }
}

void TForm1::ShowPortReason(const std::string& reason) {
    // The note under the window stays readable until the port is chosen again; the list's
    // tooltip keeps the reason too.
    CommPort->SetHint(reason);
    Widgets().ShowNote(*Window, reason);
}

int TForm1::SimulatedPortEntry() const {
    const PortRegister ports = CurrentPortRegister();
    for (int i = 1; i < CommPort->Count(); ++i)
        if (const auto number = PortNumberOf(CommPort->Item(i)))
            if (ports.DevicePathFor(*number) == kSimulatedPortPath)
                return i;
    return 0;
}

void TForm1::LoadPortSetting() {
    int index = 0;
    std::int32_t number = -1;
    bool simulated = false;
    try {
        IniStore ini(SettingsFileName());
        index = ini.ReadInteger(kSection, kKey, 0);
        number = ini.ReadInteger(kSection, kNumberKey, -1);
        simulated = ini.ReadBool(kSection, kSimulatedKey, false);
        // An existing file is left alone: nothing in it has changed, and rewriting it could only
        // lose what it holds where the disk is full. A missing one is created empty, so that the
        // first start shows where the choice will be kept; a failure is of no concern.
        if (!ini.FileExisted())
            WriteIniFile(ini);
    } catch (const IniFileError&) {
        // A file that cannot be read is neither used nor rewritten: start with "OFF".
    }
    FMissingPortNo = 0;
    if (const int entry = simulated ? SimulatedPortEntry() : 0; entry > 0) {
        CommPort->SetItemIndex(entry);
        return;
    }
    if (number >= 0) {
        // The port itself, wherever the list now has it; one that has gone opens nothing, since
        // whatever took its place may be another device.
        int found = 0;
        for (int i = 1; number > 0 && i < CommPort->Count() && found == 0; ++i)
            if (PortNumberOf(CommPort->Item(i)) == number)
                found = i;
        // The simulated port's number, unlisted, is what a --simulate run of an older version
        // left: there is no adapter to miss, so it is quietly "OFF".
        if (number > 0 && found == 0 && number != kSimulatedPortNumber)
            FMissingPortNo = number;
        CommPort->SetItemIndex(found);
        return;
    }
    // A remembered index outside the list (ports removed since, or -1 after an empty list)
    // selects "OFF" rather than nothing, which would try to open COM1 on a machine where that
    // may be some other device.
    CommPort->SetItemIndex(index >= 0 && index < CommPort->Count() ? index : 0);
}

void TForm1::OpenRememberedPort() {
    LoadPortSetting();
    const std::int32_t missing = FMissingPortNo;
    CommPortCloseUp();
    if (missing == 0)
        return;
    // Told as a port that failed: the caption names it, the note and standard error say why.
    const PortOpenFailure failure{PortOpenError::NoSuchPort, 0};
    ReportPortFailure(OpenFailureLine(missing, {}, failure, {}));
    SetStatus(ComName(missing) + " NG");
    ShowPortReason(OpenFailureReason(missing, {}, failure, {}));
    FMissingPortNo = missing;
}

void TForm1::SavePortSetting() {
    // Until another port is chosen, a remembered port that was missing stays remembered.
    const int index = CommPort->ItemIndex();
    const std::int32_t number = FMissingPortNo ? FMissingPortNo
                                : index <= 0   ? 0
                                               : PortNumberOf(CommPort->Text()).value_or(-1);
    const int simulatedEntry = SimulatedPortEntry();
    try {
        IniStore ini(SettingsFileName());
        const std::string before = ini.Text();
        if (simulatedEntry > 0)
            ini.WriteBool(kSection, kSimulatedKey, index == simulatedEntry);
        // The simulated port leaves the real choice as it was, for the next start without it.
        if (simulatedEntry == 0 || index != simulatedEntry) {
            ini.WriteInteger(kSection, kKey, index);
            ini.WriteInteger(kSection, kNumberKey, number);
        }
        if (ini.Text() == before)
            return; // the file already says so; not writing it cannot harm it
        // Nothing to tell in the window, which is closing; standard error says why the choice
        // will not be there next time.
        if (std::string error; !WriteIniFile(ini, &error))
            ReportPortFailure("varnello: the port choice is not kept: " + error);
    } catch (const IniFileError&) {
        // A file that cannot be read is left as it is: rewriting it would lose what it holds.
    }
}
