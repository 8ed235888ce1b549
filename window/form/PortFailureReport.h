// The one line on standard error that says why a port could not be used. The caption only says
// "NG"; this line names the cause and, where the user can mend it, how.
#pragma once

#include "core/serial/PortDriver.h"

#include <QString>
#include <cstdint>
#include <string>

// An entry of the port list whose text after its first three characters is not a number.
QString EntryWithoutNumberLine(const QString& entry);
// COM `portNo` at `devicePath` ("" when no port has that number) did not open.
QString OpenFailureLine(std::int32_t portNo, const std::string& devicePath, PortOpenFailure failure,
                        const QString& componentMessage);
// The port opened but refused a setting or a line command.
QString SettingFailureLine(std::int32_t portNo, const QString& componentMessage);

void ReportPortFailure(const QString& line);
