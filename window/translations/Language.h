// The window's language: Japanese, the window's own, unless English is chosen with "--lang en"
// or VARNELLO_LANG=en.
#pragma once

#include "window/translations/Translation.h"

#include <string>
#include <vector>

struct LanguageChoice {
    UiLanguage language = UiLanguage::Japanese;
    // The command line without "--lang <code>", so "-V" stays first.
    std::vector<std::string> arguments;
    // A bad "--lang": the program says so and does not start.
    std::string error;
    // A bad VARNELLO_LANG: said once, and the window stays Japanese.
    std::string warning;
};

// "--lang <code>" or "--lang=<code>" anywhere on the command line after the program's name wins
// over the environment's value; the codes are "ja" and "en", in either case, blanks around them
// ignored. `arguments` is the whole command line, program name first; texts are UTF-8.
LanguageChoice ChooseLanguage(const std::vector<std::string>& arguments,
                              const std::string& environment);
