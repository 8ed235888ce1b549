// The texts of --help and --version, and the refusal of an unknown option.
#include "window/app/Help.h"

#include <cstring>
#include <string_view>

namespace {
constexpr char kUsage[] =
#ifdef VARNELLO_NATIVE_WINDOW
    "Usage: varnello [-V] [--lang ja|en] [--simulate]\n";
#else
    "Usage: varnello [-V] [--lang ja|en] [--simulate] [Qt options]\n";
#endif

constexpr char kHelpBody[] =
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
  --simulate-servo ID[:RATE][:ITEM,...]
                   a servo on COM999's line instead (rate 115200 unless given); more than once
                   for several, in plug order. ITEM: slave, version=V, delay=MS (its answer
                   delay) or a fault: silent, short-reply, long-reply, garbled-answer,
                   wrong-id-answer, bad-guards, ignore-memory-write
  --simulate-wire-time
                   each byte on COM999's line takes its time on the wire (12 bit times, 8E2)
  --simulate-answer-delay MS
                   every servo on it begins each answer MS ms after the frame, 0 to 1000, up
                   to 3 decimals
  --simulate-latency-timer MS
                   its adapter holds received bytes until 62 wait or MS ms, 1 to 255, have
                   passed since it last handed bytes on
  --simulate-adapter-fault F
                   its adapter is faulty: no-echo (nothing reaches the line or comes back),
                   echo-only (the servos have no power) or garbled-at:RATE (bytes received
                   at RATE arrive XOR 0x55); more than once for several
                   Each --simulate-... option implies --simulate; a value goes after a blank
                   or "=".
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

// The options the program itself takes once the language's is gone. "-V" only counts as the first
// argument, but elsewhere it is no mistake either.
bool KnownOption(const std::string& argument) {
    return argument == "-V" || argument == "-v" || argument == "--simulate" ||
           argument == "--help" || argument == "-h" || argument == "--version";
}

bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

#ifndef VARNELLO_NATIVE_WINDOW
// The command-line options Qt takes itself (QCoreApplication, QGuiApplication, QApplication and
// the X11 platform), with one dash or two, and whether a value follows as the next argument. They
// are known before Qt starts, so that a refusal comes before anything Qt prints.
struct QtOption {
    std::string_view name;
    bool value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"geometry", true},
    {"display", true},
    {"session", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"testability", false},
    {"qmljsdebugger", false},
};

// How many arguments from `at` a Qt option takes (itself and its value), 0 when it is none.
std::size_t QtOptionLength(const std::vector<std::string>& arguments, std::size_t at) {
    std::string_view word = arguments[at];
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const QtOption& option : kQtOptions)
        if (option.name == name)
            return option.value && equals == std::string_view::npos ? 2 : 1;
    return 0;
}
#endif
} // namespace

std::optional<std::string> HelpOrVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::string(kUsage) + kHelpBody;
        if (std::strcmp(argv[i], "--version") == 0)
            return std::string("varnello " VARNELLO_VERSION "\n");
    }
    return std::nullopt;
}

std::optional<std::string> UnknownOptionRefusal(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!IsOption(arguments[i]) || KnownOption(arguments[i]))
            continue;
#ifndef VARNELLO_NATIVE_WINDOW
        if (const std::size_t length = QtOptionLength(arguments, i)) {
            i += length - 1;
            continue;
        }
#endif
        return "varnello: unknown option \"" + arguments[i] + "\"\n" + kUsage;
    }
    return std::nullopt;
}
