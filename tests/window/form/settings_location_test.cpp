// Where the window keeps Varnello.ini: beside the executable where the program may write there
// (a build folder, a portable folder), otherwise in $XDG_CONFIG_HOME/varnello (by default
// ~/.config/varnello), created when the file is stored. A test's own settings folder wins.
//
// Which folder the program may write is a property of the running process, so each case runs a
// copy of this test binary in a folder of its own, as a user who may or may not write there
// (as root, the copy runs as "nobody", since root may write anywhere). The copy, told so by the
// environment, only stores the port setting the way the window does at start and at close.
#include "window/form/Varnello15_u.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace varnello;

namespace {

constexpr char kChild[] = "VARNELLO_SETTINGS_CHILD";
constexpr char kChildSettingsDir[] = "VARNELLO_SETTINGS_CHILD_DIR";
constexpr char kTestName[] = "SettingsLocation.FollowsWhereTheProgramMayWrite";
constexpr uid_t kNobody = 65534;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "settings_location_test";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

// In the copy: start-up and close of the window as far as the settings file goes.
void StorePortSetting() {
    Form1Environment environment;
    environment.settingsDir = qEnvironmentVariable(kChildSettingsDir).toStdString();
    environment.portRegister = [] { return PortRegister("/nonexistent", "/dev", ""); };
    TForm1 form({"varnello"}, TForm1::StartUp::Skip, environment);
    form.LoadPortSetting();
    form.SavePortSetting();
}

QByteArray Contents(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Case {
    const char* what;
    bool programDirWritable;
    const char* configHome; // XDG_CONFIG_HOME: "{config}" the case's folder, nullptr unset
    bool testDir;           // a test's own settings folder is given
    const char* expected;   // where Varnello.ini lands, below the case's scratch folder
};

const Case kCases[] = {
    {"portable folder", true, "{config}", false, "bin/Varnello.ini"},
    {"installed", false, "{config}", false, "config/varnello/Varnello.ini"},
    {"installed, no XDG_CONFIG_HOME", false, nullptr, false, "home/.config/varnello/Varnello.ini"},
    {"installed, relative XDG_CONFIG_HOME", false, "config", false,
     "home/.config/varnello/Varnello.ini"},
    {"test folder", false, "{config}", true, "test/Varnello.ini"},
};

TEST(SettingsLocation, FollowsWhereTheProgramMayWrite) {
    Application();
    if (qEnvironmentVariableIsSet(kChild))
        return StorePortSetting();
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "running as root, and setpriv is missing to run the copy as another user";

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        const QDir dir(scratch.path());
        for (const char* sub : {"bin", "config", "home", "test"})
            ASSERT_TRUE(dir.mkdir(QString::fromUtf8(sub)));
        const QString program = dir.filePath(QStringLiteral("bin/varnello"));
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
        // A file already in the configuration folder is the one the program goes on with.
        QFile seeded(dir.filePath(QStringLiteral("config/varnello/Varnello.ini")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("config/varnello")));
        ASSERT_TRUE(seeded.open(QIODevice::WriteOnly));
        seeded.write("[Other]\r\nkey = 1\r\n");
        seeded.close();

        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                         QFile::WriteOther | QFile::ExeOther;
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        for (const char* sub : {"config", "config/varnello", "home", "test"})
            QFile::setPermissions(dir.filePath(QString::fromUtf8(sub)), all);
        QFile::setPermissions(dir.filePath(QString::fromUtf8("config/varnello/Varnello.ini")), all);
        QFile::setPermissions(scratch.path(), readOnly | QFile::WriteOwner);
        QFile::setPermissions(
            dir.filePath(QStringLiteral("bin")),
            c.programDirWritable ? all : (root ? readOnly | QFile::WriteOwner : readOnly));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChild, QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (c.configHome)
            environment.insert(
                QStringLiteral("XDG_CONFIG_HOME"),
                QString::fromUtf8(c.configHome)
                    .replace(QStringLiteral("{config}"), dir.filePath(QStringLiteral("config"))));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (c.testDir)
            environment.insert(kChildSettingsDir, dir.filePath(QStringLiteral("test")));
        QStringList command = {program, QStringLiteral("--gtest_filter=%1").arg(kTestName)};
        if (root)
            command = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(kNobody),
                                  QStringLiteral("--regid=%1").arg(kNobody),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                      command;
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(dir.filePath(QStringLiteral("home")));
        child.start(command.takeFirst(), command);
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

        const QString expected = dir.filePath(QString::fromUtf8(c.expected));
        const QString seededName = dir.filePath(QStringLiteral("config/varnello/Varnello.ini"));
        const QByteArray stored = Contents(expected);
        EXPECT_TRUE(stored.endsWith("[Zepmor]\r\nCommPort=-1\r\nCommPortNo=0\r\n\r\n"))
            << stored.toStdString();
        if (expected == seededName) {
            EXPECT_TRUE(stored.startsWith("[Other]\r\nkey=1\r\n\r\n")) << stored.toStdString();
        } else {
            EXPECT_EQ(Contents(seededName), QByteArray("[Other]\r\nkey = 1\r\n"));
        }
        // No other place got a file.
        for (const char* place :
             {"bin/Varnello.ini", "home/.config/varnello/Varnello.ini", "test/Varnello.ini"}) {
            const QString other = dir.filePath(QString::fromUtf8(place));
            if (other != expected) {
                EXPECT_FALSE(QFile::exists(other)) << place;
            }
        }
        QFile::setPermissions(dir.filePath(QStringLiteral("bin")), all);
        QFile::setPermissions(scratch.path(), all);
    }
}

} // namespace
