// Replaces a file's whole content so that a failure at any point leaves the old file as it was:
// the new text goes to a temporary file beside the target, is synced, and is renamed over it.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class SafeFileWriter {
public:
    explicit SafeFileWriter(const QString& fileName);
    ~SafeFileWriter(); // removes a temporary that was not committed
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The write test, which writes nothing to the target. The name must not be empty; a symbolic
    // link stands for the file it names, existing or not. An existing target must be a regular
    // file, have at least one write permission bit and open for writing; then the temporary is
    // created in its folder. A file without any write bit is refused even where the caller could
    // write it anyway (root): read-only is how the operator protects a file.
    bool Prepare(QString* error);

    // Writes `text` to the temporary, syncs and closes it, runs `beforeReplace` (a non-empty
    // reason fails here) and renames the temporary over the target. Call after Prepare succeeded.
    bool Commit(const QByteArray& text, QString* error,
                const std::function<QString()>& beforeReplace = {});

private:
    bool Fail(QString* error, const QString& reason);
    void Discard();

    QString fileName_; // as given, for messages
    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
};
