// The Win32 open and save dialogs shown for real and operated from a second thread: the filter
// chosen and the one proposed, the default extension, the proposed name and folder, and the
// questions the options ask, each about the name that will be written.
#include "tests/windows/win32/dialogs/WindowDriver.h"
#include "varnello/system/WindowsText.h"
#include "window/controls/FileDialog.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <dlgs.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace window_driver;

using varnello::windows_text::Utf8FromWide;

namespace {

// Overwrite and create prompts are set together, so one set of options serves the save and the
// open cases, and the file on disk decides which question comes up.
constexpr TOpenOptions kWindowOptions = ofOverwritePrompt | ofHideReadOnly | ofNoChangeDir |
                                        ofPathMustExist | ofFileMustExist | ofCreatePrompt |
                                        ofEnableSizing;

// The save handler's rule: under the first filter the name gets ".VXR" in place of its extension.
std::string VxrUnderFirstFilter(const std::string& typed, int filterIndex) {
    // Filter indexes count from 1, as in TFileDialog, so 1 is "*.VXR"; under another filter the
    // name passes through unchanged.
    if (filterIndex != 1)
        return typed;
    const std::size_t dot = typed.rfind('.');
    // A dot followed later by a backslash belongs to a folder, not to the name: "C:\a.b\new"
    // becomes "C:\a.b\new.VXR", while "C:\a.b\abc.txt" becomes "C:\a.b\abc.VXR".
    const bool hasExtension =
        dot != std::string::npos && typed.find('\\', dot) == std::string::npos;
    return (hasExtension ? typed.substr(0, dot) : typed) + ".VXR";
}

// A question box has the same class, #32770, so the filter list cmb1 tells the file dialog apart.
// The enabled check matters too: a dialog disabled under its question is not found, which Operate
// uses to notice that the question is gone.
HWND FileDialogOf(DWORD thread) {
    for (HWND window : ThreadWindows(thread))
        if (::IsWindowVisible(window) && ::IsWindowEnabled(window) &&
            ClassOf(window) == L"#32770" && ::GetDlgItem(window, cmb1) != nullptr)
            return window;
    return nullptr;
}

// The name box is the combo box cmb13 where the dialog has one, otherwise the plain edit control
// edt1.
HWND NameBoxOf(HWND dialog) {
    HWND box = ::GetDlgItem(dialog, cmb13);
    return box != nullptr ? box : ::GetDlgItem(dialog, edt1);
}

// Joins the texts of the children, so the search for a file name need not know which control holds
// the message. The line breaks keep a match from running across two controls.
std::wstring QuestionText(HWND question) {
    std::wstring text;
    for (HWND child : Children(question))
        text += TextOf(child) + L"\n";
    return text;
}

// One question the dialog must ask after OK: a name it must mention, and the answer.
struct Question {
    // Searched for as a substring, so the name without its folder is enough.
    std::wstring mentions;
    // A button's ID, such as IDYES, posted to the question as its command.
    int answer;
};

// What the operator does: perhaps a filter, then a name typed in the dialog's folder, OK, and
// the answers; a dialog that is still up after them is cancelled.
struct Operation {
    int filter = 0; // 0: the one proposed
    // Added to the folder as it stands. Empty means that nothing is typed and OK is not pressed,
    // so the dialog is cancelled.
    std::wstring typed;
    std::vector<Question> questions;
    bool staysUp = false;
};

// What the operator saw: the name and filter proposed.
struct Proposal {
    std::wstring name;
    // Counts from 1, like TFileDialog's FilterIndex.
    int filter = 0;
};

// Runs on the driver's thread while Execute blocks the test's own. A question that lacks the
// expected name ends the operation with StepFailed.
void Operate(DWORD thread, const std::wstring& folder, const Operation& operation,
             Proposal& proposed) {
    HWND dialog = WaitFor([thread] { return FileDialogOf(thread); }, "the file dialog");
    HWND filters = ::GetDlgItem(dialog, cmb1);
    // Read before anything is changed, or the proposal would be lost. CB_GETCURSEL counts from 0,
    // hence the 1 added; with no selection it gives -1, which becomes filter 0.
    proposed = {TextOf(NameBoxOf(dialog)),
                static_cast<int>(::SendMessageW(filters, CB_GETCURSEL, 0, 0)) + 1};
    // CB_SETCURSEL does not notify the parent, so the dialog would not learn of the new filter
    // without the messages sent after it.
    if (operation.filter != 0) {
        ::SendMessageW(filters, CB_SETCURSEL, static_cast<WPARAM>(operation.filter - 1), 0);
        // As a choice in the list reports itself: the dialog takes the filter at the end.
        for (const WORD notice : {CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP})
            ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notice),
                           reinterpret_cast<LPARAM>(filters));
    }
    // The full path keeps the result independent of the working folder. OK is posted, not sent: it
    // may open a question, and a sent message would hold this thread until that question was
    // answered, which is this thread's own task.
    if (!operation.typed.empty()) {
        const std::wstring name = folder + operation.typed;
        ::SendMessageW(NameBoxOf(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    }
    for (const Question& question : operation.questions) {
        HWND box = WaitForShown(thread, L"#32770", dialog);
        const std::wstring text = QuestionText(box);
        if (text.find(question.mentions) == std::wstring::npos)
            throw StepFailed("the question does not name the file written");
        ::PostMessageW(box, WM_COMMAND, question.answer, 0);
    }
    // The wait ends once the dialog is enabled again, so the cancel cannot reach it while a
    // question still holds it. Without this cancel Execute would not return.
    if (operation.staysUp || operation.typed.empty()) {
        WaitFor([&] { return FileDialogOf(thread) == dialog ? dialog : nullptr; },
                "the dialog back after the questions");
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

// Gives each test a folder of its own making and removes it afterwards, with the files made
// through MakeFile.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // The process ID keeps test processes running side by side apart. The closing backslash is
        // needed because file names are appended directly.
        FFolder = std::wstring(temp) + L"varnello-file-dialog-" +
                  std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(FFolder.c_str(), nullptr);
    }
    void TearDown() override {
        // RemoveDirectoryW removes an empty folder only, so the files must go first. A file not
        // made through MakeFile is not in the list and would keep the folder.
        for (const std::wstring& file : FFiles)
            ::DeleteFileW((FFolder + file).c_str());
        ::RemoveDirectoryW(FFolder.c_str());
    }
    void MakeFile(const std::wstring& name, const std::string& content) {
        // Binary mode keeps "\r\n" as given. The stream is a temporary, so the file is written and
        // closed when this statement ends.
        std::ofstream(std::filesystem::path(FFolder + name), std::ios::binary) << content;
        FFiles.push_back(name);
    }
    // Gives an empty string for a file that cannot be opened.
    std::string Content(const std::wstring& name) const {
        std::ifstream in(std::filesystem::path(FFolder + name), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::string Path(const std::wstring& name) const { return Utf8FromWide(FFolder + name); }

    struct Outcome {
        bool chosen;
        std::string fileName;
        int filterIndex;
        Proposal proposed;
    };
    // The driver must exist before Execute, which does not return until the dialog is closed. Its
    // lambda refers to the operation and the proposal, and the proposal is copied out after
    // Finished has returned.
    Outcome Run(TFileDialog& dialog, const Operation& operation) {
        Proposal proposed;
        ModalDriver driver([&](DWORD thread) { Operate(thread, FFolder, operation, proposed); });
        const bool chosen = dialog.Execute();
        EXPECT_EQ(driver.Finished(), "");
        return {chosen, dialog.FileName, dialog.FilterIndex, proposed};
    }

    std::wstring FFolder;
    std::vector<std::wstring> FFiles;
};

std::unique_ptr<TFileDialog> WindowDialog(bool save, TOpenOptions options, int filterIndex = 1) {
    auto dialog = NewWin32FileDialog(nullptr, save ? "SaveDialog1" : "OpenDialog1", save);
    // Pairs of label and pattern: index 1 is "*.VXR", index 2 is "*.*".
    dialog->Filter = "*.VXR|*.VXR|*.*|*.*";
    dialog->Options = options;
    dialog->FilterIndex = filterIndex;
    return dialog;
}

} // namespace

TEST_F(FileDialogs, TheChosenFilterGivesTheDefaultExtensionAndComesBack) {
    struct Case {
        const char* name;
        bool save;
        // A chosen filter of 0 leaves the proposed one in place.
        int proposedFilter, chosenFilter;
        const wchar_t* typed;
        const wchar_t* written;
    };
    MakeFile(L"old.VXR", "[Varnello]\r\n");
    // Long, but with the folder within MAX_PATH: Wine 8's dialog itself crashes on a longer path.
    const std::wstring kLongName(200, L'x');
    for (const Case& c :
         {Case{"save under *.VXR", true, 1, 0, L"abc", L"abc.VXR"},
          Case{"save under *.*", true, 1, 2, L"abc", L"abc"},
          Case{"save with an extension", true, 1, 0, L"abc.txt", L"abc.txt"},
          Case{"open under *.VXR", false, 2, 1, L"old", L"old.VXR"},
          Case{"a name in Japanese", true, 1, 0, L"パラメータ", L"パラメータ.VXR"},
          Case{"a name of 200 characters", true, 2, 0, kLongName.c_str(), kLongName.c_str()}}) {
        // Without the overwrite and create prompts no question is expected, so the cases need no
        // answers.
        auto dialog = WindowDialog(c.save, ofPathMustExist, c.proposedFilter);
        const Outcome outcome = Run(*dialog, {c.chosenFilter, c.typed, {}, false});
        EXPECT_TRUE(outcome.chosen) << c.name;
        EXPECT_EQ(outcome.proposed.filter, c.proposedFilter) << c.name;
        EXPECT_EQ(outcome.fileName, Path(c.written)) << c.name;
        // The second case proposes 1 and chooses 2, so 2 must come back; the first chooses 0, so
        // its proposed 1 must.
        EXPECT_EQ(outcome.filterIndex, c.chosenFilter != 0 ? c.chosenFilter : c.proposedFilter)
            << c.name;
    }
}

TEST_F(FileDialogs, ProposesTheLastNameInItsFolder) {
    MakeFile(L"old.VXR", "[Varnello]\r\n");
    auto dialog = WindowDialog(false, kWindowOptions, 2);
    dialog->FileName = Path(L"old.VXR");
    // OK on the proposal as it stands: the name in the proposed folder, not the working one.
    Proposal proposed;
    // Operate cancels when nothing is typed, so pressing OK on an untouched proposal needs steps
    // of its own.
    ModalDriver driver([&](DWORD thread) {
        HWND shown = WaitFor([thread] { return FileDialogOf(thread); }, "the file dialog");
        proposed = {
            TextOf(NameBoxOf(shown)),
            static_cast<int>(::SendMessageW(::GetDlgItem(shown, cmb1), CB_GETCURSEL, 0, 0)) + 1};
        ::PostMessageW(shown, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(shown, IDOK)));
    });
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(driver.Finished(), "");
    // A substring is enough, whether the box shows the bare name or a path.
    EXPECT_NE(proposed.name.find(L"old.VXR"), std::wstring::npos);
    EXPECT_EQ(proposed.filter, 2);
    EXPECT_EQ(dialog->FileName, Path(L"old.VXR"));
    EXPECT_EQ(dialog->FilterIndex, 2);
}

TEST_F(FileDialogs, AsksAboutTheNameThatWillBeWritten) {
    struct Case {
        const char* name;
        bool save;
        bool vxrRule;
        const wchar_t* typed;
        std::vector<Question> questions;
        bool chosen;
        // Null where the dialog is cancelled and there is no name to compare.
        const wchar_t* written;
    };
    const std::string old = "[Varnello]\r\nSTR=60\r\n";
    MakeFile(L"abc.VXR", old);
    // With the rule, "abc.txt" becomes "abc.VXR", which exists, so the question is about replacing
    // that file. "new.VXR" does not exist, and the last case relies on the accepted one before it
    // leaving no such file behind.
    const Case cases[] = {
        {"replace, typed with another extension: yes",
         true,
         true,
         L"abc.txt",
         {{L"abc.VXR", IDYES}},
         true,
         L"abc.VXR"},
        {"replace, typed without extension: yes",
         true,
         false,
         L"abc",
         {{L"abc.VXR", IDYES}},
         true,
         L"abc.VXR"},
        {"replace: no keeps the dialog up",
         true,
         true,
         L"abc.txt",
         {{L"abc.VXR", IDNO}},
         false,
         nullptr},
        {"create: yes", true, true, L"new", {{L"new.VXR", IDYES}}, true, L"new.VXR"},
        {"create: no keeps the dialog up",
         false,
         false,
         L"new",
         {{L"new.VXR", IDNO}},
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        auto dialog = WindowDialog(c.save, kWindowOptions);
        if (c.vxrRule)
            dialog->NameToWrite = VxrUnderFirstFilter;
        dialog->FileName = "before";
        // A case that ends without a choice leaves the dialog up after its answer, so Operate has
        // to cancel it.
        const Outcome outcome = Run(*dialog, {0, c.typed, c.questions, !c.chosen});
        EXPECT_EQ(outcome.chosen, c.chosen) << c.name;
        // A cancelled dialog must leave the "before" set above. The condition also keeps the null
        // name away from Path.
        EXPECT_EQ(outcome.fileName, c.chosen ? Path(c.written) : "before") << c.name;
        // Agreeing to replace the file must not touch it: the dialog just returns the name.
        EXPECT_EQ(Content(L"abc.VXR"), old) << c.name;
    }
}

TEST_F(FileDialogs, AMissingFileIsRefusedWithoutTheCreateQuestion) {
    auto dialog = WindowDialog(false, ofFileMustExist | ofPathMustExist);
    dialog->FileName = "before";
    // Without ofCreatePrompt the box is a notice answered by OK, and the dialog stays up behind
    // it. The notice must name "gone.VXR", so the extension is added before the file is looked
    // for.
    const Outcome outcome = Run(*dialog, {0, L"gone", {{L"gone.VXR", IDOK}}, true});
    EXPECT_FALSE(outcome.chosen);
    EXPECT_EQ(outcome.fileName, "before");
}

TEST_F(FileDialogs, CancelChangesNothing) {
    for (const bool save : {true, false}) {
        auto dialog = WindowDialog(save, kWindowOptions, 2);
        dialog->FileName = Path(L"kept.VXR");
        // Filter 1 is chosen in place of the proposed 2 and then the dialog is cancelled, so the 2
        // expected below shows that the choice was dropped.
        const Outcome outcome = Run(*dialog, {1, L"", {}, true});
        EXPECT_FALSE(outcome.chosen);
        EXPECT_EQ(outcome.fileName, Path(L"kept.VXR"));
        EXPECT_EQ(outcome.filterIndex, 2);
        EXPECT_EQ(::GetFileAttributesW((FFolder + L"kept.VXR").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}
