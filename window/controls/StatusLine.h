// The status line: the main window's caption, which carries every outcome the program reports.
#pragma once

#include <string>

// The caption at rest and the first part of every status text.
inline const std::string kBaseTitle = "Varnello for QLX3.0 V1.5";

// A whole status text: the base title, a blank and the tag in brackets. The caption always holds
// such a text or the bare base title; nothing appends to it or parses it.
inline std::string StatusText(const std::string& tag) {
    return kBaseTitle + " [" + tag + "]";
}
