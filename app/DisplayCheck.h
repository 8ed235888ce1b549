// Tells, before Qt starts, whether the window has a display to go to, so that a machine without
// one gets a clear sentence instead of Qt's platform-plugin abort.
#pragma once

#include <QString>
#include <functional>
#include <optional>

// The one-line message to print when no display is reachable, or nothing when the program can
// start. `getenv` reads an environment variable (empty when unset); `socketExists` tells whether
// a local X server's socket is there. Both are parameters so the rule can be tested.
std::optional<QString>
MissingDisplayMessage(int argc, char** argv, const std::function<QString(const char*)>& getenv,
                      const std::function<bool(const QString&)>& socketExists);

// The same, for this process.
std::optional<QString> MissingDisplayMessage(int argc, char** argv);
