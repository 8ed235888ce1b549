// Shows one of the Win32 widget set's boxes in a language, for a photograph of it: it writes
// READY-FILE when the box is up and drawn, and closes it when SHOT-FILE appears.
//   dialog_showcase message|plain|error|refusal|save|open ja|en READY-FILE SHOT-FILE
#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "window/controls/FileDialog.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/translations/Translation.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace window_driver;

namespace {

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits for the thread's box, draws it out, says so, and closes it once photographed.
void Photographed(DWORD thread, const std::string& ready, const std::string& shot) {
    HWND box = WaitFor(
        [thread] {
            for (HWND window : ThreadWindows(thread))
                if (::IsWindowVisible(window) && ClassOf(window) == L"#32770")
                    return window;
            return HWND{};
        },
        "the box");
    ::RedrawWindow(box, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::ofstream(ready) << "up\n";
    WaitUntil([&] { return Exists(shot); }, "the photograph", 60s);
    ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dialog_showcase message|plain|error|refusal|save|open "
                             "ja|en READY-FILE SHOT-FILE\n");
        return 2;
    }
    const std::string what = argv[1];
    SetLanguage(std::string(argv[2]) == "en" ? UiLanguage::English : UiLanguage::Japanese);
    const std::string ready = argv[3], shot = argv[4];
    ModalDriver driver([&](DWORD thread) { Photographed(thread, ready, shot); });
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
        auto dialog = NewWin32FileDialog(nullptr, "SaveDialog1", what == "save");
        dialog->Filter = "*.VXR|*.VXR|*.*|*.*";
        dialog->Execute();
    }
    const std::string failure = driver.Finished();
    if (!failure.empty()) {
        std::fprintf(stderr, "dialog_showcase: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
