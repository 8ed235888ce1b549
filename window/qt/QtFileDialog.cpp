// TFileDialog over Qt's own (non-native) file dialog, so that the options behave alike
// everywhere. Qt's dialog can always be resized, has no "open read-only" box to hide and never
// changes the working directory (it remembers the last folder in its own settings instead,
// which it proposes when no name is given).
#include "window/qt/QtFileDialog.h"

#include "window/translations/Translation.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// "text|patterns|text|patterns" in Qt's form "text (patterns)". "*.*" matches every name on the
// system the filter comes from, with or without a dot; in Qt it needs a dot, so it becomes "*".
struct NameFilters {
    QStringList full;  // what the dialog is given
    QStringList shown; // the texts alone, which is what the dialog reports back when it hides
                       // the patterns
    explicit NameFilters(const QString& filter) {
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (QString& pattern : patterns)
                if (pattern.trimmed() == QLatin1String("*.*"))
                    pattern = QStringLiteral("*");
            full << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
            shown << parts[i];
        }
    }
    // Counted from 1; 0 when the dialog reports a filter that is not in the list.
    int IndexOf(const QString& selected) const {
        const qsizetype index = qMax(full.indexOf(selected), shown.indexOf(selected));
        return static_cast<int>(index) + 1;
    }
};

// The checks Qt's dialog does not make itself, before it accepts a name. They look at the name
// that will be written, which Qt's own overwrite question would not know.
class FileDialogWindow : public QFileDialog {
public:
    using WrittenName = std::function<QString(const QString& typed)>;

    FileDialogWindow(QWidget* parent, TOpenOptions options, WrittenName written)
        : QFileDialog(parent), FOptions(options), FWritten(std::move(written)) {}

    void accept() override {
        const QString typed = selectedFiles().value(0);
        // A folder is Qt's to handle: it opens it.
        if (typed.isEmpty() || QFileInfo(typed).isDir())
            return QFileDialog::accept();
        const QFileInfo info(FWritten(typed));
        if (info.exists() ? !MayReplace(info) : !Acceptable(info))
            return;
        QFileDialog::accept();
    }

private:
    bool MayReplace(const QFileInfo& existing) {
        if (acceptMode() != AcceptSave || !(FOptions & ofOverwritePrompt))
            return true;
        return QMessageBox::question(
                   this, windowTitle(),
                   QString::fromStdString(
                       Tr("FileDialogWindow", "%1 already exists.\nDo you want to replace it?"))
                       .arg(existing.fileName()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

    bool Acceptable(const QFileInfo& missing) {
        if ((FOptions & ofPathMustExist) && !QFileInfo(missing.absolutePath()).isDir()) {
            QMessageBox::warning(
                this, windowTitle(),
                QString::fromStdString(Tr("FileDialogWindow", "%1\nThe folder does not exist."))
                    .arg(missing.absolutePath()));
            return false;
        }
        if (FOptions & ofCreatePrompt)
            return QMessageBox::question(
                       this, windowTitle(),
                       QString::fromStdString(Tr("FileDialogWindow",
                                                 "%1\nThis file does not exist.\nCreate the file?"))
                           .arg(missing.fileName())) == QMessageBox::Yes;
        if (FOptions & ofFileMustExist) {
            QMessageBox::warning(
                this, windowTitle(),
                QString::fromStdString(Tr("FileDialogWindow", "%1\nFile not found."))
                    .arg(missing.fileName()));
            return false;
        }
        return true;
    }

    TOpenOptions FOptions;
    WrittenName FWritten;
};

} // namespace

QtFileDialog::QtFileDialog(QWidget* owner, const std::string& name, Kind kind)
    : QObject(owner), TFileDialog(kind, name), FOwner(owner) {
    setObjectName(QString::fromStdString(name));
}

std::optional<TFileDialog::Choice> QtFileDialog::ShowDialog() {
    const NameFilters filters(QString::fromStdString(Filter));
    FileDialogWindow* shown = nullptr;
    FileDialogWindow dialog(FOwner, Options, [this, &filters, &shown](const QString& typed) {
        return QString::fromStdString(
            WrittenName(typed.toStdString(), filters.IndexOf(shown->selectedNameFilter())));
    });
    shown = &dialog;
    dialog.setObjectName(objectName());
    dialog.setAcceptMode(DialogKind() == Kind::Save ? QFileDialog::AcceptSave
                                                    : QFileDialog::AcceptOpen);
    // Any name: whether it must exist is decided by the options, in accept().
    dialog.setFileMode(QFileDialog::AnyFile);
    // The overwrite question is the window's own (accept()): Qt's would name the typed file.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                      QFileDialog::DontConfirmOverwrite);
    dialog.setSizeGripEnabled((Options & ofEnableSizing) != 0);
    dialog.setNameFilters(filters.full);
    if (FilterIndex >= 1 && FilterIndex <= filters.full.size())
        dialog.selectNameFilter(filters.full[FilterIndex - 1]);
    if (!FileName.empty())
        dialog.selectFile(QString::fromStdString(FileName));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const int filterIndex = filters.IndexOf(dialog.selectedNameFilter());
    return Choice{WrittenName(dialog.selectedFiles().first().toStdString(), filterIndex),
                  filterIndex};
}
