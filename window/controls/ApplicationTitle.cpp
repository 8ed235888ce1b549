// The application title switch and its holder.
#include "window/controls/ApplicationTitle.h"

#include "window/controls/StatusLine.h"

namespace {
std::string& Holder() {
    static std::string title = kBaseTitle;
    return title;
}

// Upper case for ASCII letters only, so that no locale folds other characters into "-V".
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
} // namespace

std::string ApplicationTitleFromArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() >= 2 && AsciiUpper(arguments[1]) == "-V")
        return "090521";
    return kBaseTitle;
}

std::string ApplicationTitle() {
    return Holder();
}

void SetApplicationTitle(const std::string& title) {
    Holder() = title;
}
