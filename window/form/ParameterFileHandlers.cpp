// TForm1: the SAVE and OPEN picture buttons, which save the parameter panels to a *.VXR file and
// load one into them. Neither touches the caption or the device.
#include "varnello/files/ParameterFile.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/form/ErrorReport.h"
#include "window/form/FileDialog.h"
#include "window/form/Language.h"
#include "window/form/Varnello15_u.h"

#include <stdexcept>

using namespace varnello;

namespace {

constexpr TOpenOptions kDialogOptions = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir |
                                        ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                                        ofEnableSizing;

TFileDialog* CreateFileDialog(TFileDialog::Kind kind, const char* name, QObject* owner) {
    auto* dialog = new TFileDialog(kind, owner);
    dialog->setObjectName(QLatin1String(name));
    dialog->Filter = QStringLiteral("*.VXR|*.VXR|*.*|*.*");
    dialog->Options = kDialogOptions;
    return dialog;
}

} // namespace

void TForm1::ConnectFileHandlers() {
    SaveDialog1 = CreateFileDialog(TFileDialog::Kind::Save, "SaveDialog1", this);
    // Under the first filter the name gets ".VXR"; the dialog asks its questions about that name
    // and remembers it.
    SaveDialog1->NameToWrite = [](const QString& typed, int filterIndex) {
        return filterIndex == 1 ? QString::fromStdString(ForceVxrExtension(typed.toStdString()))
                                : typed;
    };
    OpenDialog1 = CreateFileDialog(TFileDialog::Kind::Open, "OpenDialog1", this);
    connect(SaveBtn, &QToolButton::clicked, this,
            [this] { RunHandler([this] { SaveBtnClick(); }); });
    connect(OpenBtn, &QToolButton::clicked, this,
            [this] { RunHandler([this] { OpenBtnClick(); }); });
}

void TForm1::SaveBtnClick() {
    if (!SaveDialog1->Execute(this))
        return;

    std::string error;
    BeforeReplaceHook fault;
    if (SaveFaultHook)
        fault = [this] { return SaveFaultHook().toStdString(); };
    switch (
        TrySaveParameterFile(SaveDialog1->FileName.toStdString(), ControlValues(), &error, fault)) {
    case SaveResult::Saved:
        return;
    case SaveResult::NotWritable:
        ShowMessageBox(MsgKind::Error, MsgButtons::Ok, 0, MessageBoxLanguageRow(),
                       tr("指定の場所には保存できません"));
        return;
    case SaveResult::Unreadable:
    case SaveResult::FailedAfterTest:
        // The old file is intact; the general error report says what went wrong.
        throw std::runtime_error(error);
    }
}

void TForm1::OpenBtnClick() {
    if (!OpenDialog1->Execute(this))
        return;
    // The whole file is read before any control changes: one that cannot be read ends the
    // handler here (the general error report names it), and a missing one reads as empty.
    const ParameterSet set = ReadParameterKeys(IniStore(OpenDialog1->FileName.toStdString()));
    SetControlValues(set);
}
