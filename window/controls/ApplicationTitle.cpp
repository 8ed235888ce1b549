// The application title switch and its holder.
#include "window/controls/ApplicationTitle.h"

#include "window/controls/StatusLine.h"
#include "window/translations/AsciiCase.h"

namespace {
std::string& Holder() {
    static std::string title = kBaseTitle;
    return title;
}
} // namespace

std::string ApplicationTitleFromArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() >= 2 && AsciiLower(arguments[1]) == "-v")
        return "090521";
    return kBaseTitle;
}

std::string ApplicationTitle() {
    return Holder();
}

void SetApplicationTitle(const std::string& title) {
    Holder() = title;
}
