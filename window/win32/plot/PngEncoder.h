// A GDI bitmap as the bytes of a PNG file, through GDI+'s PNG encoder, in memory: the caller
// writes the file itself, whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

// The PNG of `bitmap` (not selected into any DC), or nothing with the reason in `reason`: a
// clause in English, as the safe writer gives its own.
std::optional<std::string> EncodePng(HBITMAP bitmap, std::string& reason);
