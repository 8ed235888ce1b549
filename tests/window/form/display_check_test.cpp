// The entry's display check: a clear line instead of Qt's plugin abort when there is no display.
#include "window/qt/DisplayCheck.h"

#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {
// Feeds MissingDisplayMessage made-up surroundings, so the outcome does not depend on the machine
// running the tests. A row of kCases supplies variables, arguments and two yes-or-no answers; the
// test wraps them in the lambdas of a DisplayEnvironment and compares whether a message came back
// with the row's refused flag. A second test covers how ProgramForAdvice writes the program's
// name, then confirms that the full message ends with it.
struct Case {
    const char* name;
    std::map<std::string, QString> environment;
    std::vector<std::string> arguments;
    bool socket;
    bool waylandPlugin;
    bool refused;
};

// The socket answer decides for a local display: ":99" and "unix:3.0" are refused without a
// socket, while "host:10.0" passes with the same false, because a display on another host has no
// local socket to look for.
const Case kCases[] = {
    {"nothing_set", {}, {}, false, false, true},
    {"local_display_up", {{"DISPLAY", ":0"}}, {}, true, false, false},
    {"local_display_down", {{"DISPLAY", ":99"}}, {}, false, false, true},
    {"unix_display_down", {{"DISPLAY", "unix:3.0"}}, {}, false, false, true},
    {"remote_display", {{"DISPLAY", "host:10.0"}}, {}, false, false, false},
    {"offscreen_chosen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false, false, false},
    {"xcb_without_display", {{"QT_QPA_PLATFORM", "xcb"}}, {}, false, false, true},
    {"wayland_with_plugin", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false, true, false},
    {"wayland_without_plugin", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false, false, true},
    {"platform_argument", {}, {"-platform", "offscreen"}, false, false, false},
    {"platform_argument_two_dashes", {}, {"--platform", "offscreen"}, false, false, false},
};

TEST(DisplayCheck, RefusesOnlyWhenNoDisplayCanBeReached) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {"varnello"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        // The pointers refer to characters inside words, so that list has to be complete before
        // this loop; a later insertion could move the strings and leave argv dangling.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        DisplayEnvironment environment;
        // Answers from the row's map, so a variable set on the real machine cannot leak in; a name
        // missing from the map gives a null QString.
        environment.getenv = [&](const char* name) {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? QString() : it->second;
        };
        environment.socketExists = [&](const QString&) { return c.socket; };
        environment.platformPluginExists = [&](const QString& name) {
            return name == QLatin1String("wayland") && c.waylandPlugin;
        };
        const auto message = MissingDisplayMessage(int(argv.size()), argv.data(), environment);
        EXPECT_EQ(message.has_value(), c.refused);
        if (message) {
            EXPECT_FALSE(message->contains(QLatin1Char('\n')));
            EXPECT_TRUE(message->contains(QLatin1String("xvfb-run"))) << message->toStdString();
        }
    }
}

// The advice names the program so that the line can be run as it stands: a name found on PATH as
// typed (never joined to the current folder), a path as an absolute one, quoted where the shell
// would split it.
TEST(DisplayCheck, NamesTheProgramAsItCanBeStartedAgain) {
    // Expected paths start from the folder the test happens to run in, so the relative cases hold
    // wherever it is started.
    const QString here = QDir::currentPath();
    const struct {
        const char* typed;
        QString named;
    } cases[] = {
        {"varnello", QStringLiteral("varnello")},
        {"/usr/bin/varnello", QStringLiteral("/usr/bin/varnello")},
        {"./varnello", here + QStringLiteral("/varnello")},
        {"build/window/app/varnello", here + QStringLiteral("/build/window/app/varnello")},
        {"../x/./varnello", QDir::cleanPath(here + QStringLiteral("/../x/varnello"))},
        {"/opt/my tools/varnello", QStringLiteral("'/opt/my tools/varnello'")},
        {"/opt/it's/varnello", QStringLiteral("'/opt/it'\\''s/varnello'")},
        {"", QStringLiteral("varnello")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ProgramForAdvice(QString::fromUtf8(c.typed)).toStdString(),
                  c.named.toStdString());
    }
    // The whole line ends with it.
    std::string typed = "varnello";
    char* argv[] = {typed.data()};
    DisplayEnvironment nothing;
    nothing.getenv = [](const char*) { return QString(); };
    nothing.socketExists = [](const QString&) { return false; };
    nothing.platformPluginExists = [](const QString&) { return false; };
    const auto message = MissingDisplayMessage(1, argv, nothing);
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->endsWith(QStringLiteral(": xvfb-run -a varnello")))
        << message->toStdString();
}

} // namespace
