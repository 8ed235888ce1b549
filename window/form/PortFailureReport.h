// Why a port could not be used, where the caption only says "NG": one line on standard error in
// English, and the same cause in the window's language for the port list's tooltip and the hint
// under it, since an operator who started the program from the desktop never sees standard error.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <QString>
#include <cstdint>
#include <string>

using namespace varnello;

// An entry of the port list whose text after its first three characters is not a number.
QString EntryWithoutNumberLine(const QString& entry);
// COM `portNo` at `devicePath` ("" when no port has that number) did not open.
QString OpenFailureLine(std::int32_t portNo, const std::string& devicePath, PortOpenFailure failure,
                        const QString& componentMessage);
// The port opened but refused a setting or a line command.
QString SettingFailureLine(std::int32_t portNo, const QString& componentMessage);

void ReportPortFailure(const QString& line);

// The causes above in the window's language, one line each.
QString EntryWithoutNumberReason(const QString& entry);
QString OpenFailureReason(std::int32_t portNo, const std::string& devicePath,
                          PortOpenFailure failure, const QString& componentMessage);
QString SettingFailureReason(std::int32_t portNo, const QString& componentMessage);
