// Test helper: runs the real varnello-cli program to its end and keeps what it printed.
//
//   const CliRun run = RunCli({"--simulate", "read"});
//   EXPECT_EQ(run.exit, 0);
//
// The binary's path comes from the macro VARNELLO_CLI_PATH. VARNELLO_PORTS is set to `ports` for
// the run (empty unless given), so that COM names mean what the test says.
#pragma once

#ifndef VARNELLO_CLI_PATH
#error "define VARNELLO_CLI_PATH as the path of the varnello-cli binary"
#endif

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

struct CliRun {
    int exit = -1; // -1 when the program did not end in time, or crashed
    QString out;
    QString err;

    QStringList OutLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QStringList ErrLines() const { return err.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // Standard output as one JSON object; empty when it is not one.
    QJsonObject Json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

inline CliRun RunCli(const QStringList& args, const QString& ports = {}, int timeoutMs = 20000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNELLO_PORTS"), ports);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VARNELLO_CLI_PATH), args);
    CliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exit = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Text in a failed check's message, rather than its bytes; lists of it follow.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The arguments as a Qt list.
inline QStringList Args(const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    return list;
}
