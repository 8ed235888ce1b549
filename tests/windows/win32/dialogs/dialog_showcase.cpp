// Shows one of the Win32 widget set's boxes in a language, for a photograph of it: it writes
// READY-FILE when the box is up and drawn, and closes it when SHOT-FILE appears.
//   dialog_showcase BOX ja|en READY-FILE SHOT-FILE
// BOX: message, question, plain, error, refusal, save, open, or replace and create (the save
// dialog's questions, for a name typed into it).
#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "varnello/system/WindowsText.h"
#include "window/controls/FileDialog.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/translations/Translation.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <cstdio>
#include <dlgs.h>
#include <filesystem>
#include <fstream>
#include <string>

using namespace window_driver;

namespace {

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The box to photograph: the thread's only box, or the question over its file dialog.
HWND BoxOf(DWORD thread) {
    HWND dialog = nullptr;
    for (HWND window : ThreadWindows(thread))
        if (::IsWindowVisible(window) && ClassOf(window) == L"#32770") {
            if (::GetDlgItem(window, cmb1) == nullptr)
                return window;
            dialog = window;
        }
    return dialog;
}

// Types `typed` into the thread's file dialog and presses its OK.
void Type(DWORD thread, const std::wstring& typed) {
    HWND dialog = WaitFor([thread] { return BoxOf(thread); }, "the file dialog");
    HWND name =
        ::GetDlgItem(dialog, cmb13) ? ::GetDlgItem(dialog, cmb13) : ::GetDlgItem(dialog, edt1);
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    WaitFor([&] { return BoxOf(thread) != dialog ? BoxOf(thread) : nullptr; }, "the question");
}

// Waits for the box, draws it out, says so, and closes it (and the dialog under it) once
// photographed.
void Photographed(DWORD thread, const std::string& ready, const std::string& shot) {
    HWND box = WaitFor([thread] { return BoxOf(thread); }, "the box");
    ::RedrawWindow(box, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::ofstream(ready) << "up\n";
    WaitUntil([&] { return Exists(shot); }, "the photograph", 60s);
    while (HWND shown = BoxOf(thread)) {
        PressAWayOut(shown);
        WaitUntil([&] { return BoxOf(thread) != shown; }, "the box to close");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dialog_showcase BOX ja|en READY-FILE SHOT-FILE\n");
        return 2;
    }
    const std::string what = argv[1];
    SetLanguage(std::string(argv[2]) == "en" ? UiLanguage::English : UiLanguage::Japanese);
    const std::string ready = argv[3], shot = argv[4];
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"varnello-showcase\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::ofstream(std::filesystem::path(folder + L"abc.VXR")) << "[Varnello]\r\n";
    ModalDriver driver([&](DWORD thread) {
        if (what == "replace" || what == "create")
            Type(thread, folder + (what == "replace" ? L"abc" : L"new"));
        Photographed(thread, ready, shot);
    });
    if (what == "message") {
        Win32ShowMessageBox(
            nullptr, DescribeMessageBox(MsgKind::Error, MsgButtons::Ok, 0, MessageBoxLanguageRow(),
                                        Tr("TForm1", "指定の場所には保存できません")));
    } else if (what == "question") {
        Win32ShowMessageBox(nullptr, DescribeMessageBox(MsgKind::Question, MsgButtons::YesNoCancel,
                                                        1, MessageBoxLanguageRow(), ""));
    } else if (what == "plain") {
        Win32ShowPlainMessage(nullptr, "Varnello for QLX3.0 V1.5",
                              Tr("TForm1", "ＩＤを選択してください"));
    } else if (what == "error") {
        Win32ShowErrorReport(nullptr, "Varnello for QLX3.0 V1.5",
                             "通信用ポートのバッファを準備できませんでした.");
    } else if (what == "refusal") {
        Win32ShowWriteRefusal(nullptr);
    } else {
        auto dialog = NewWin32FileDialog(nullptr, "SaveDialog1", what != "open");
        dialog->Filter = "*.VXR|*.VXR|*.*|*.*";
        dialog->Options = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir | ofPathMustExist |
                          ofFileMustExist | ofCreatePrompt | ofEnableSizing;
        dialog->FileName = varnello::windows_text::Utf8FromWide(folder + L"abc.VXR");
        dialog->Execute();
    }
    const std::string failure = driver.Finished();
    if (!failure.empty()) {
        std::fprintf(stderr, "dialog_showcase: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
