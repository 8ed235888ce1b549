// TFileDialog: the open and save file dialogs as the window's handlers use them. The handler sets
// the filter and options once, calls Execute, and reads back the chosen name and filter; the
// dialog keeps the last chosen name and proposes it the next time.
//
// The options, as every widget set honours them:
// - ofOverwritePrompt: asks before replacing an existing file in a save dialog (off: it does not).
// - ofPathMustExist: a name in a folder that does not exist is refused with a warning.
// - ofFileMustExist: a name that does not exist is refused with a warning, unless ofCreatePrompt
//   is also set; then the operator is asked whether to create the file and may go on with it.
// - ofCreatePrompt: asks before taking a name that does not exist.
// - ofEnableSizing: the dialog can be resized.
// - ofHideReadOnly: no "open read-only" box.
// - ofNoChangeDir: the working directory stays where it was.
// Both questions name the file that will really be written: NameToWrite (the ".VXR" rule of a
// save) is applied before the dialog asks, so an existing "abc.VXR" is never replaced by typing
// "abc" without the question.
#pragma once

#include <functional>
#include <optional>
#include <string>

enum TOpenOption : unsigned {
    ofOverwritePrompt = 0x01,
    ofHideReadOnly = 0x02,
    ofNoChangeDir = 0x04,
    ofPathMustExist = 0x08,
    ofFileMustExist = 0x10,
    ofCreatePrompt = 0x20,
    ofEnableSizing = 0x40,
};
using TOpenOptions = unsigned;

class TFileDialog {
public:
    enum class Kind { Open, Save };

    virtual ~TFileDialog() = default;
    TFileDialog(const TFileDialog&) = delete;
    TFileDialog& operator=(const TFileDialog&) = delete;

    const std::string& Name() const { return FName; }
    Kind DialogKind() const { return FKind; }

    // Pairs of a shown text and its patterns, all separated by "|" ("*.VXR|*.VXR|*.*|*.*").
    // Patterns are separated by ";"; "*.*" means every file.
    std::string Filter;
    TOpenOptions Options = 0;
    // The chosen name, and the one proposed at the next Execute.
    std::string FileName;
    // The chosen filter, counted from 1; the one preselected at the next Execute.
    int FilterIndex = 1;
    // The name that will be written for a typed name under a filter (counted from 1); empty: the
    // name as typed. Execute asks its questions about this name and gives it back in FileName.
    std::function<std::string(const std::string& typed, int filterIndex)> NameToWrite;

    // Shows the dialog modally over its window. True when the operator chose a name; FileName
    // and FilterIndex then hold the choice. False on cancel, with both left as they were.
    bool Execute();

    // What the operator chose in a dialog: a name and a filter index.
    struct Choice {
        std::string fileName;
        int filterIndex = 1;
    };
    // Tests set this to answer Execute without showing a dialog: it gets the dialog as set up
    // (proposed name, filter, options) and returns the choice, or nothing for cancel. The choice
    // goes through NameToWrite as a typed one does.
    std::function<std::optional<Choice>(const TFileDialog&)> Chooser;

    // The name a typed one becomes under a filter.
    std::string WrittenName(const std::string& typed, int filterIndex) const;

protected:
    TFileDialog(Kind kind, std::string name) : FKind(kind), FName(std::move(name)) {}
    // The widget set's dialog: the choice, its name already through WrittenName, or nothing.
    virtual std::optional<Choice> ShowDialog() = 0;

private:
    Kind FKind;
    std::string FName;
};
