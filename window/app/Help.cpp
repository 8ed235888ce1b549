#include "window/app/Help.h"

#include <cstring>

namespace {
constexpr char kHelp[] =
#ifdef VARNELLO_NATIVE_WINDOW
    R"(Usage: varnello [-V] [--lang ja|en] [--simulate]
)"
#else
    R"(Usage: varnello [-V] [--lang ja|en] [--simulate] [Qt options]
)"
#endif
    R"(Sets up QLX 3.0 serial-bus servos through a PC serial port: reads a servo's parameter memory
into an editor and writes it back, changes its ID and bit rate, reads its version, sets its
offset, moves its output live, plots its position, and saves and loads parameter sets (*.VXR).
One fixed-size window; every outcome is reported in its caption.

Options:
  -V               as the first argument (either case): the application title, which captions
                   the message boxes, becomes "090521"
  --lang ja|en     the window's language: Japanese (the default) or English
  --simulate       list a simulated servo inside the program as COM999 (ID 1 at 115200
                   bit/s), to try the window without hardware; what is written to it is gone
                   when the program ends
  --help           show this text and exit
  --version        show the version and exit

Environment:
  VARNELLO_LANG    ja or en, when --lang is not given
)"
#ifdef _WIN32
    R"(  VARNELLO_PORTS   more ports for the port list, e.g. "COM7=\\.\COM17"

Files:
  Varnello.ini     the chosen port: beside the program where it may write there, else in
                   %APPDATA%\Varnello\
)"
#else
    R"(  VARNELLO_PORTS   more ports for the port list, e.g. "COM7=/dev/pts/3;COM9=/tmp/ttyQLX0"

Files:
  Varnello.ini     the chosen port: beside the program where it may write there, else in
                   $XDG_CONFIG_HOME/varnello/ (by default ~/.config/varnello/)

Without a display the program says so in one line and exits with status 2; run it under a
virtual display then, for example: xvfb-run -a varnello
)"
#endif
    ;
} // namespace

std::optional<std::string> HelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::string(kHelp);
        if (std::strcmp(argv[i], "--version") == 0)
            return std::string("varnello " VARNELLO_VERSION "\n");
    }
    return std::nullopt;
}
