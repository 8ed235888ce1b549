// TForm1: the SAVE and OPEN picture buttons, which save the parameter panels to a *.VXR file and
// load one into them. Neither touches the caption or the device.
#include "varnello/files/ParameterFile.h"
#include "varnello/files/StrictParameterFile.h"
#include "window/controls/ErrorReport.h"
#include "window/controls/FileDialog.h"
#include "window/controls/WidgetSet.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/form/Varnello15_u.h"
#include "window/translations/Translation.h"

#include <stdexcept>

using namespace varnello;

namespace {

constexpr TOpenOptions kDialogOptions = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir |
                                        ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                                        ofEnableSizing;

TFileDialog* CreateFileDialog(TForm& owner, const char* name, bool save) {
    TFileDialog* dialog = Widgets().CreateFileDialog(owner, name, save);
    dialog->Filter = "*.VXR|*.VXR|*.*|*.*";
    dialog->Options = kDialogOptions;
    return dialog;
}

// Whether any of the thirteen keys holds a whole number: a file without one is no parameter file
// (a text file renamed, say), and loading it would put every field at its default unannounced.
bool HoldsParameterValues(const IniStore& file) {
    IniStore written;
    WriteParameterKeys(written, ParameterSet());
    const std::string text = written.Text();
    const std::string section = text.substr(1, text.find(']') - 1);
    for (const auto& key : ParameterKeys(ParameterSet())) {
        // A key without a number reads as either default.
        const std::int32_t low = file.ReadInteger(section, key.first, 0);
        if (low == file.ReadInteger(section, key.first, 1))
            return true;
    }
    return false;
}

} // namespace

void TForm1::CreateFileDialogs() {
    SaveDialog1 = CreateFileDialog(*Window, "SaveDialog1", true);
    // Under the first filter the name gets ".VXR"; the dialog asks its questions about that name
    // and remembers it.
    SaveDialog1->NameToWrite = [](const std::string& typed, int filterIndex) {
        return filterIndex == 1 ? ForceVxrExtension(typed) : typed;
    };
    OpenDialog1 = CreateFileDialog(*Window, "OpenDialog1", false);
}

void TForm1::SaveBtnClick() {
    if (!SaveDialog1->Execute())
        return;

    std::string error;
    switch (TrySaveParameterFile(SaveDialog1->FileName, ControlValues(), &error, SaveFaultHook)) {
    case SaveResult::Saved:
        return;
    case SaveResult::NotWritable:
        ShowMessageBox(MsgKind::Error, MsgButtons::Ok, 0, MessageBoxLanguageRow(),
                       Tr("TForm1", "指定の場所には保存できません"));
        return;
    case SaveResult::Unreadable:
    case SaveResult::FailedAfterTest:
        // The old file is intact; the general error report says what went wrong.
        throw std::runtime_error(error);
    }
}

void TForm1::OpenBtnClick() {
    if (!OpenDialog1->Execute())
        return;
    // The whole file is read before any control changes: one that cannot be read ends the
    // handler here (the general error report names it); one that holds none of the keys (a
    // missing one reads as empty) changes nothing and says so. A missing key takes its default.
    const IniStore file(OpenDialog1->FileName);
    if (!HoldsParameterValues(file)) {
        ShowMessageBox(MsgKind::Warning, MsgButtons::Ok, 0, MessageBoxLanguageRow(),
                       FormatText(Tr("TForm1", "ファイル「%1」にはパラメータの値がありません。"
                                               "何も読み込みませんでした"),
                                  {OpenDialog1->FileName}));
        return;
    }
    SetControlValues(ReadParameterKeys(file));
}
