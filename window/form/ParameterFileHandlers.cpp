// TForm1: the SAVE and OPEN picture buttons, which save the parameter panels to a *.VXR file and
// load one into them. Neither touches the caption or the device.
#include "varnello/files/ParameterFile.h"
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

} // namespace

void TForm1::ConnectFileHandlers() {
    SaveDialog1 = CreateFileDialog(*Window, "SaveDialog1", true);
    // Under the first filter the name gets ".VXR"; the dialog asks its questions about that name
    // and remembers it.
    SaveDialog1->NameToWrite = [](const std::string& typed, int filterIndex) {
        return filterIndex == 1 ? ForceVxrExtension(typed) : typed;
    };
    OpenDialog1 = CreateFileDialog(*Window, "OpenDialog1", false);
    SaveBtn->OnClick = [this] { RunHandler([this] { SaveBtnClick(); }); };
    OpenBtn->OnClick = [this] { RunHandler([this] { OpenBtnClick(); }); };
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
    // handler here (the general error report names it), and a missing one reads as empty.
    const ParameterSet set = ReadParameterKeys(IniStore(OpenDialog1->FileName));
    SetControlValues(set);
}
