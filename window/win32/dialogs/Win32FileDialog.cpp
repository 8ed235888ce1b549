// TFileDialog over the common dialogs' GetOpenFileNameW and GetSaveFileNameW. The questions the
// options ask for (replace, create, not found) are asked here, before the dialog takes a name,
// about the name that will be written: the dialog's own would name the typed one, and "abc.txt"
// under "*.VXR" is written as "abc.VXR". Only the folder check is the system's own: it names
// the same folder either way.
#include "varnello/system/WindowsText.h"
#include "window/controls/FileDialog.h"
#include "window/translations/Translation.h"
#include "window/win32/dialogs/FileDialogFilter.h"
#include "window/win32/dialogs/TaskModal.h"
#include "window/win32/dialogs/Win32Dialogs.h"

#include <cderr.h>
#include <commdlg.h>
#include <stdexcept>
#include <vector>

using varnello::windows_text::SystemPathFor;
using varnello::windows_text::Utf8FromWide;
using varnello::windows_text::WideFromUtf8;

namespace {

// Room for the longest path the wide calls take.
constexpr DWORD kNameBufferSize = 32768;

std::string FilePart(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(SystemPathFor(path).path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class Win32FileDialog final : public TFileDialog {
public:
    Win32FileDialog(HWND owner, const std::string& name, Kind kind)
        : TFileDialog(kind, name), FOwner(owner) {}

protected:
    std::optional<Choice> ShowDialog() override;

private:
    static UINT_PTR CALLBACK Hook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
    // The name a typed one becomes under a filter: the default extension, then NameToWrite.
    std::string NameFor(const std::string& typed, int filterIndex) const {
        return WrittenName(WithDefaultExtension(typed, Filter, filterIndex), filterIndex);
    }
    // Whether the dialog may take `typed`; asks or warns over `dialog` as the options say.
    bool Accepts(HWND dialog, const std::string& typed, int filterIndex) const;
    bool Ask(HWND dialog, const std::string& text, UINT flags) const;

    HWND FOwner;
};

bool Win32FileDialog::Ask(HWND dialog, const std::string& text, UINT flags) const {
    wchar_t title[256] = {};
    ::GetWindowTextW(dialog, title, static_cast<int>(std::size(title)));
    return ::MessageBoxW(dialog, WideFromUtf8(text).c_str(), title, flags) == IDYES;
}

bool Win32FileDialog::Accepts(HWND dialog, const std::string& typed, int filterIndex) const {
    const std::string written = NameFor(typed, filterIndex);
    const std::string file = FilePart(written);
    if (Exists(written)) {
        if (DialogKind() != Kind::Save || !(Options & ofOverwritePrompt))
            return true;
        return Ask(
            dialog,
            FormatText(Tr("FileDialogWindow", "%1 already exists.\nDo you want to replace it?"),
                       {file}),
            MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    }
    if (Options & ofCreatePrompt)
        return Ask(
            dialog,
            FormatText(Tr("FileDialogWindow", "%1\nThis file does not exist.\nCreate the file?"),
                       {file}),
            MB_YESNO | MB_ICONQUESTION);
    if (Options & ofFileMustExist) {
        Ask(dialog, FormatText(Tr("FileDialogWindow", "%1\nFile not found."), {file}),
            MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

UINT_PTR CALLBACK Win32FileDialog::Hook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    // The hook's dialog is an empty child of the system's; the questions go over the latter.
    if (message == WM_INITDIALOG) {
        const auto* setUp = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        ::SetWindowLongPtrW(child, GWLP_USERDATA, setUp->lCustData);
        return FALSE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notice->hdr.code != CDN_FILEOK)
        return FALSE;
    const auto* self =
        reinterpret_cast<const Win32FileDialog*>(::GetWindowLongPtrW(child, GWLP_USERDATA));
    const OPENFILENAMEW& chosen = *notice->lpOFN;
    if (self == nullptr || self->Accepts(::GetParent(child), Utf8FromWide(chosen.lpstrFile),
                                         static_cast<int>(chosen.nFilterIndex)))
        return FALSE;
    // Refused: the dialog stays up with the name as typed.
    ::SetWindowLongPtrW(child, DWLP_MSGRESULT, 1);
    return TRUE;
}

// The working directory as it was, for the open dialog, which ignores OFN_NOCHANGEDIR.
class WorkingDirectoryKept {
public:
    explicit WorkingDirectoryKept(bool keep) {
        if (!keep)
            return;
        FPath.resize(::GetCurrentDirectoryW(0, nullptr));
        FPath.resize(::GetCurrentDirectoryW(static_cast<DWORD>(FPath.size()), FPath.data()));
    }
    ~WorkingDirectoryKept() {
        if (!FPath.empty())
            ::SetCurrentDirectoryW(FPath.c_str());
    }
    WorkingDirectoryKept(const WorkingDirectoryKept&) = delete;
    WorkingDirectoryKept& operator=(const WorkingDirectoryKept&) = delete;

private:
    std::wstring FPath;
};

DWORD SystemFlags(TOpenOptions options) {
    DWORD flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    if (options & ofHideReadOnly)
        flags |= OFN_HIDEREADONLY;
    if (options & ofNoChangeDir)
        flags |= OFN_NOCHANGEDIR;
    if (options & (ofPathMustExist | ofFileMustExist))
        flags |= OFN_PATHMUSTEXIST;
    if (options & ofEnableSizing)
        flags |= OFN_ENABLESIZING;
    return flags;
}

std::runtime_error DialogFailure(DWORD code, const std::vector<wchar_t>& buffer) {
    if (code == FNERR_BUFFERTOOSMALL)
        // The first two bytes then hold the length the name needs.
        return std::runtime_error(FormatText(
            Tr("FileDialogWindow",
               "The chosen name is too long: it needs %1 characters, and the file dialog takes "
               "at most %2"),
            {std::to_string(*reinterpret_cast<const WORD*>(buffer.data())),
             std::to_string(kNameBufferSize - 1)}));
    return std::runtime_error(FormatText(
        Tr("FileDialogWindow", "The file dialog could not be shown (common dialog error %1)"),
        {std::to_string(code)}));
}

std::optional<TFileDialog::Choice> Win32FileDialog::ShowDialog() {
    const std::wstring filter = CommonDialogFilter(Filter);
    const int filters = FilterCount(Filter);

    std::vector<wchar_t> name(kNameBufferSize, L'\0');
    std::wstring proposed = WideFromUtf8(FileName);
    for (wchar_t& c : proposed)
        if (c == L'/')
            c = L'\\';
    if (proposed.size() < name.size())
        std::copy(proposed.begin(), proposed.end(), name.begin());
    const std::size_t folderEnd = proposed.find_last_of(L"\\:");
    const std::wstring folder =
        folderEnd == std::wstring::npos ? std::wstring() : proposed.substr(0, folderEnd + 1);

    OPENFILENAMEW setUp{};
    setUp.lStructSize = sizeof setUp;
    setUp.hwndOwner = FOwner;
    setUp.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    setUp.nFilterIndex = FilterIndex >= 1 && FilterIndex <= filters ? FilterIndex : 1;
    setUp.lpstrFile = name.data();
    setUp.nMaxFile = kNameBufferSize;
    setUp.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    setUp.Flags = SystemFlags(Options);
    setUp.lCustData = reinterpret_cast<LPARAM>(this);
    setUp.lpfnHook = Hook;

    BOOL chosen = FALSE;
    {
        const WorkingDirectoryKept directory((Options & ofNoChangeDir) != 0);
        const TaskModalScope modal(FOwner);
        chosen =
            DialogKind() == Kind::Save ? ::GetSaveFileNameW(&setUp) : ::GetOpenFileNameW(&setUp);
    }
    if (!chosen) {
        if (const DWORD code = ::CommDlgExtendedError())
            throw DialogFailure(code, name);
        return std::nullopt;
    }
    const int filterIndex = static_cast<int>(setUp.nFilterIndex);
    return Choice{NameFor(Utf8FromWide(setUp.lpstrFile), filterIndex), filterIndex};
}

} // namespace

std::unique_ptr<TFileDialog> NewWin32FileDialog(HWND owner, const std::string& name, bool save) {
    return std::make_unique<Win32FileDialog>(
        owner, name, save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open);
}
