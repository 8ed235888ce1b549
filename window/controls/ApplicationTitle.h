// The application title: the name that captions the plain message dialogs and the general error
// report. It is kept apart from the main window's caption, which is always the status line.
#pragma once

#include <string>
#include <vector>

// "090521" when the first command-line argument is "-V" in either case, else the base title.
// `arguments` is the whole command line, program name first.
std::string ApplicationTitleFromArguments(const std::vector<std::string>& arguments);

// The title chosen at start-up.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);
