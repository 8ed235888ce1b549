// Why a port could not be used, where the caption only says "NG": one line on standard error in
// English, and the same cause in the window's language for the port list's tooltip and the note
// under the window, since an operator who started the program from the desktop never sees standard
// error.
#pragma once

#include "varnello/serial/PortDriver.h"

#include <cstdint>
#include <string>

// An entry of the port list whose text after its first three characters is not a number.
std::string EntryWithoutNumberLine(const std::string& entry);
// COM `portNo` at `devicePath` ("" when no port has that number) did not open.
std::string OpenFailureLine(std::int32_t portNo, const std::string& devicePath,
                            varnello::PortOpenFailure failure, const std::string& componentMessage);
// The port opened but refused a setting or a line command.
std::string SettingFailureLine(std::int32_t portNo, const std::string& componentMessage);

void ReportPortFailure(const std::string& line);

// The causes above in the window's language, one line each.
std::string EntryWithoutNumberReason(const std::string& entry);
std::string OpenFailureReason(std::int32_t portNo, const std::string& devicePath,
                              varnello::PortOpenFailure failure,
                              const std::string& componentMessage);
std::string SettingFailureReason(std::int32_t portNo, const std::string& componentMessage);
