// Tells, before Qt starts, whether the window has a display to go to, so that a machine without
// one gets a clear sentence instead of Qt's platform-plugin abort.
#pragma once

#include <QString>
#include <functional>
#include <optional>

// What the check looks at, as parameters so that the rule can be tested.
struct DisplayEnvironment {
    std::function<QString(const char*)> getenv;               // empty when unset
    std::function<bool(const QString&)> socketExists;         // a local X server's socket
    std::function<bool(const QString&)> platformPluginExists; // e.g. "wayland"
};

// The one-line message to print when no display is reachable, or nothing when the program can
// start.
std::optional<QString> MissingDisplayMessage(int argc, char** argv,
                                             const DisplayEnvironment& environment);

// How the advice names the program started as `typed` (argv[0]): as typed when it was found on
// PATH, else by its absolute path; quoted for the shell where it must be.
QString ProgramForAdvice(const QString& typed);

// The same, for this process.
std::optional<QString> MissingDisplayMessage(int argc, char** argv);

// Until the application object is up, a fatal platform error (a display that stops answering,
// a missing plugin) prints one line with the same advice and exits with status 2 instead of
// aborting. `ApplicationIsUp` hands later messages back to Qt's own handling.
void GuardPlatformStart(int argc, char** argv);
void ApplicationIsUp();
