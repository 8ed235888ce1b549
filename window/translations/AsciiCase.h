// Case folding of ASCII letters only, for the codes and names the window reads ("-V", "--lang en",
// "COM3"), so that no locale folds other characters into them.
#pragma once

#include <string>
#include <string_view>

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}
