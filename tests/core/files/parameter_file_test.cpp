// The parameter file without a window: the exact bytes, the keys and their load defaults, the
// extension rule, and saves that fail at each stage leaving the old file as it was.
#include "core/files/ParameterFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The file as the program writes it for the window's start-up values.
const QByteArray kStartUpFile = "[Varnello]\r\n"
                                "STR=60\r\n"
                                "SPD=127\r\n"
                                "TMP=128\r\n"
                                "CUR=128\r\n"
                                "PUNCH=1\r\n"
                                "DBAND=2\r\n"
                                "DUMP=128\r\n"
                                "SAF=250\r\n"
                                "REVERSE=0\r\n"
                                "KRKR=0\r\n"
                                "SLAVE=0\r\n"
                                "LIM_L=11500\r\n"
                                "LIM_R=3500\r\n"
                                "\r\n";

const ParameterSet kOddSet{1, 2, 0, 255, 10, 5, 1, 10, true, false, true, 8000, 7000};

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

// A copy of a program, running: its file is "Text file busy" to anyone who opens it for writing,
// root included, which is how a file in use shows here. Killed however the test ends.
class RunningCopy {
public:
    explicit RunningCopy(const QString& path) {
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path) ||
            ::chmod(QFile::encodeName(path).constData(), 0755) != 0)
            return;
        char name[] = "sleep";
        char seconds[] = "600";
        char* argv[] = {name, seconds, nullptr};
        // Returns once the program runs (or has failed to start).
        if (::posix_spawn(&pid_, QFile::encodeName(path).constData(), nullptr, nullptr, argv,
                          environ) != 0)
            pid_ = -1;
    }
    ~RunningCopy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    bool Running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

class SaveTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    // What the folder holds: a save leaves no temporary behind, whatever its outcome.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SaveTest, StartUpValuesGiveTheExact139Bytes) {
    ASSERT_EQ(kStartUpFile.size(), 139);
    QString error;
    ASSERT_TRUE(SaveParameterFile(Path("abc.VXR"), ParameterSet{}, &error)) << error.toStdString();
    EXPECT_EQ(Contents(Path("abc.VXR")), kStartUpFile);
    EXPECT_EQ(Entries(), QStringList{"abc.VXR"});
}

TEST_F(SaveTest, SavingOverAFileKeepsOnlyTheThirteenKeys) {
    Write(Path("old.VXR"), "; comment\r\n[Other]\r\nA=1\r\n[varnello]\r\nSTR=5\r\nEXTRA=7\r\n");
    ASSERT_TRUE(SaveParameterFile(Path("old.VXR"), ParameterSet{}, nullptr));
    EXPECT_EQ(Contents(Path("old.VXR")), kStartUpFile);
}

TEST_F(SaveTest, SavedValuesLoadBackUnchanged) {
    ASSERT_TRUE(SaveParameterFile(Path("odd.VXR"), kOddSet, nullptr));
    EXPECT_EQ(ReadParameterKeys(IniStore(Path("odd.VXR"))), kOddSet);
}

TEST_F(SaveTest, PermissionBitsOfTheOldFileAreKept) {
    Write(Path("private.VXR"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("private.VXR")).constData(), 0640), 0);
    ASSERT_TRUE(SaveParameterFile(Path("private.VXR"), ParameterSet{}, nullptr));
    EXPECT_EQ(ModeOf(Path("private.VXR")), 0640u);
}

TEST_F(SaveTest, ANewFileGetsTheModeOfAPlainCreation) {
    const mode_t saved = ::umask(027);
    const bool ok = SaveParameterFile(Path("new.VXR"), ParameterSet{}, nullptr);
    ::umask(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ModeOf(Path("new.VXR")), 0640u); // 0666 less the umask, not a temporary's 0600
}

// The link stays a link and the file it names gets the text, whether or not that file exists yet.
TEST_F(SaveTest, ALinkIsFollowedAndStays) {
    Write(Path("real.VXR"), "old");
    const struct {
        const char* link;
        QString pointsTo; // as the link holds it
        const char* file;
    } rows[] = {
        {"link.VXR", Path("real.VXR"), "real.VXR"},
        {"dangling.VXR", "new.VXR", "new.VXR"}, // relative, to a file not yet there
    };
    for (const auto& row : rows) {
        ASSERT_EQ(::symlink(QFile::encodeName(row.pointsTo).constData(),
                            QFile::encodeName(Path(row.link)).constData()),
                  0);
        QString error;
        EXPECT_TRUE(SaveParameterFile(Path(row.link), ParameterSet{}, &error))
            << row.link << ": " << error.toStdString();
        EXPECT_EQ(QFileInfo(Path(row.link)).symLinkTarget().toStdString(),
                  Path(row.file).toStdString())
            << row.link;
        EXPECT_EQ(Contents(Path(row.file)), kStartUpFile) << row.link;
    }
    EXPECT_EQ(Entries(), (QStringList{"dangling.VXR", "link.VXR", "new.VXR", "real.VXR"}));
}

// Places that cannot be written. None of them depends on permission checks that root bypasses.
TEST_F(SaveTest, AnUnwritablePlaceFailsTheWriteTestAndChangesNothing) {
    Write(Path("plain.txt"), "not a folder");
    Write(Path("readonly.VXR"), "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("readonly.VXR")).constData(), 0444), 0);
    const RunningCopy busy(Path("busy.VXR"));
    ASSERT_TRUE(busy.Running());
    const QByteArray program = Contents(Path("busy.VXR"));
    ASSERT_EQ(program, Contents("/bin/sleep"));
    const struct {
        const char* name; // empty: no name at all
        const char* reason;
    } rows[] = {
        {"readonly.VXR", "read-only"}, // no write bit
        {"busy.VXR", "busy"},          // in use: a running program
        {"plain.txt/abc.VXR", ""},     // a file used as a folder
        {"missing/abc.VXR", ""},       // a folder that does not exist
        {"", "no file name"},
    };
    const QStringList before = Entries();
    for (const auto& row : rows) {
        const QString path = *row.name ? Path(row.name) : QString();
        QString error;
        EXPECT_EQ(TrySaveParameterFile(path, kOddSet, &error), SaveResult::NotWritable) << row.name;
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(row.reason)) << error.toStdString();
    }
    EXPECT_EQ(Contents(Path("readonly.VXR")), "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n");
    EXPECT_EQ(Contents(Path("busy.VXR")), program);
    EXPECT_EQ(Contents(Path("plain.txt")), "not a folder");
    EXPECT_EQ(Entries(), before);
}

TEST_F(SaveTest, AFileThatCannotBeReadIsNotSavedOver) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.VXR"));
    QString error;
    EXPECT_EQ(TrySaveParameterFile(Path("folder.VXR"), kOddSet, &error), SaveResult::Unreadable);
    EXPECT_TRUE(error.contains("folder.VXR")) << error.toStdString();
    EXPECT_TRUE(QFileInfo(Path("folder.VXR")).isDir());
    EXPECT_EQ(Entries(), QStringList{"folder.VXR"});
}

// A failure after the write test, at the last moment before the new file takes the old one's
// place: the new text was already complete in the temporary, which is removed.
TEST_F(SaveTest, AFailureAfterTheWriteTestLeavesTheOldFileIntact) {
    const QByteArray old = "[Varnello]\r\nSTR=7\r\n; kept as it is\r\n";
    Write(Path("kept.VXR"), old);
    QByteArray pending;
    QString error;
    const SaveResult result = TrySaveParameterFile(Path("kept.VXR"), kOddSet, &error, [&] {
        for (const QString& name : Entries())
            if (name != "kept.VXR")
                pending = Contents(Path(name));
        return QStringLiteral("disk full (injected)");
    });
    EXPECT_EQ(result, SaveResult::FailedAfterTest);
    EXPECT_TRUE(error.contains("disk full (injected)")) << error.toStdString();
    EXPECT_TRUE(pending.startsWith("[Varnello]\r\nSTR=1\r\nSPD=2\r\n")) << pending.toStdString();
    EXPECT_EQ(Contents(Path("kept.VXR")), old);
    EXPECT_EQ(Entries(), QStringList{"kept.VXR"});
}

TEST(ParameterKeys, LoadDefaultsAndHowValuesAreRead) {
    const ParameterSet loadDefaults{100, 100,   128,   128,   5,     3,   128,
                                    100, false, false, false, 11500, 3500};
    ParameterSet switchesOn = loadDefaults;
    switchesOn.reverse = switchesOn.rotationMode = switchesOn.slave = true;
    ParameterSet unclamped = loadDefaults;
    unclamped.stretch = 500;
    unclamped.forwardLimit = 0;
    const struct {
        const char* name;
        const char* text;
        ParameterSet expected;
    } rows[] = {
        {"empty file", "", loadDefaults},
        {"other section only", "[Other]\r\nSTR=5\r\n", loadDefaults},
        {"not whole numbers", "[Varnello]\r\nSTR=12.5\r\nTMP=\r\nREVERSE=yes\r\n", loadDefaults},
        {"switch 2 is ON", "[Varnello]\r\nREVERSE=2\r\nKRKR=-1\r\nSLAVE=$10\r\n", switchesOn},
        {"any letter case",
         "[VARNELLO]\nstr=1\nSpd=2\ntmp=0\ncur=255\npunch=10\ndband=5\ndump=1\nsaf=10\nreverse=1\n"
         "krkr=0\nslave=1\nlim_l=8000\nlim_r=7000\n",
         kOddSet},
        {"out of range as stored", "[Varnello]\r\nSTR=500\r\nLIM_L=0\r\n", unclamped},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReadParameterKeys(IniStore::FromText(row.text)), row.expected) << row.name;
}

TEST(ParameterKeys, ClampingFollowsEachControlsRange) {
    ParameterSet low{0, -1, -5, -5, 0, 0, 0, 9, true, true, true, 0, 2999, -7};
    ParameterSet high{500, 128, 256, 300, 11, 6, 256, 256, false, false, false, 12001, 7001, 999};
    EXPECT_EQ(ClampedToControls(low),
              (ParameterSet{1, 1, 0, 0, 1, 1, 1, 10, true, true, true, 8000, 3000, -7}));
    EXPECT_EQ(ClampedToControls(high), (ParameterSet{127, 127, 255, 255, 10, 5, 255, 255, false,
                                                     false, false, 12000, 7000, 999}));
    EXPECT_EQ(ClampedToControls(kOddSet), kOddSet);
}

TEST(ForceVxrExtension, ReplacesTheExtensionOfTheLastNamePartOnly) {
    const struct {
        const char* typed;
        const char* saved;
    } rows[] = {
        {"abc", "abc.VXR"},
        {"abc.txt", "abc.VXR"},
        {"abc.vxr", "abc.VXR"},
        {"abc.VXR", "abc.VXR"},
        {"abc.tar.gz", "abc.tar.VXR"},
        {"abc.", "abc.VXR"},
        {".hidden", ".VXR"},
        {"/home/a/dir.v1/abc", "/home/a/dir.v1/abc.VXR"},
        {"/home/a/dir.v1/abc.txt", "/home/a/dir.v1/abc.VXR"},
        {"dir.v1\\abc", "dir.v1\\abc.VXR"},
        {"C:abc", "C:abc.VXR"},
        {"x.y:abc", "x.y:abc.VXR"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForceVxrExtension(row.typed).toStdString(), row.saved) << row.typed;
}
