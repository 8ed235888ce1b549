// TFileDialog: the open and save file dialogs as the window's handlers use them. The handler sets
// the filter and options once, calls Execute, and reads back the chosen name and filter; the
// dialog keeps the last chosen name and proposes it the next time.
//
// Shown as Qt's own (non-native) file dialog, so that the options behave alike everywhere:
// - ofOverwritePrompt: Qt asks before replacing an existing file in a save dialog (off: it does
// not).
// - ofPathMustExist: a name in a folder that does not exist is refused with a warning.
// - ofFileMustExist: a name that does not exist is refused with a warning, unless ofCreatePrompt
//   is also set; then the operator is asked whether to create the file and may go on with it.
// Both questions name the file that will really be written: NameToWrite (the ".VXR" rule of a
// save) is applied before the dialog asks, so an existing "abc.VXR" is never replaced by typing
// "abc" without the question.
// - ofCreatePrompt: asks before taking a name that does not exist.
// - ofEnableSizing: a size grip; Qt's dialog can always be resized.
// - ofHideReadOnly: Qt's dialog has no "open read-only" box to hide.
// - ofNoChangeDir: Qt never changes the working directory (it remembers the last folder in its own
//   settings instead, which proposes it when no name is given).
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum TOpenOption {
    ofOverwritePrompt = 0x01,
    ofHideReadOnly = 0x02,
    ofNoChangeDir = 0x04,
    ofPathMustExist = 0x08,
    ofFileMustExist = 0x10,
    ofCreatePrompt = 0x20,
    ofEnableSizing = 0x40,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

class TFileDialog : public QObject {
public:
    enum class Kind { Open, Save };

    TFileDialog(Kind kind, QObject* owner);

    Kind DialogKind() const { return FKind; }

    // Pairs of a shown text and its patterns, all separated by "|" ("*.VXR|*.VXR|*.*|*.*").
    // Patterns are separated by ";"; "*.*" means every file.
    QString Filter;
    TOpenOptions Options;
    // The chosen name, and the one proposed at the next Execute.
    QString FileName;
    // The chosen filter, counted from 1; the one preselected at the next Execute.
    int FilterIndex = 1;
    // The name that will be written for a typed name under a filter (counted from 1); empty: the
    // name as typed. Execute asks its questions about this name and gives it back in FileName.
    std::function<QString(const QString& typed, int filterIndex)> NameToWrite;

    // Shows the dialog modally over `parent`. True when the operator chose a name; FileName and
    // FilterIndex then hold the choice. False on cancel, with both left as they were.
    bool Execute(QWidget* parent);

    // What the operator chose in a dialog: a name and a filter index.
    struct Choice {
        QString fileName;
        int filterIndex = 1;
    };
    // Tests set this to answer Execute without showing a dialog: it gets the dialog as set up
    // (proposed name, filter, options) and returns the choice, or nothing for cancel. The choice
    // goes through NameToWrite as a typed one does.
    std::function<std::optional<Choice>(const TFileDialog&)> Chooser;

private:
    QString WrittenName(const QString& typed, int filterIndex) const;

    Kind FKind;
};
