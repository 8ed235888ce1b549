// Backup, check and restore of the servos on two buses: two varnello-sim programs on two
// pseudo-terminals, the real stack in between.
#include "tests/support/SimProcess.h"
#include "varnello/varnello.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

// Runs whole backup cycles against two simulated servos, ID 1 on the first line and ID 7 at 625000
// bit/s on the second. BackUp scans both lines and fills the backup folder with bus.json and a
// parameter file per servo, which CheckBus and RestoreBus then read. Between those steps the tests
// change a servo, edit the manifest or restart a simulator, so BackUp has to come before Manifest.
// The count of frames a simulator has received shows whether a refused restore reached the servo.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/varnello-backup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        work_ = pattern;
        folder_ = work_ + "/backup";
        linkA_ = work_ + "/ttyA";
        linkB_ = work_ + "/ttyB";
        StartA({"--id", "1"});
        StartB({"--id", "7", "--rate", "625000"});
    }
    void TearDown() override {
        // The simulators end before the folder goes, because their links lie in it.
        a_.reset();
        b_.reset();
        fs::remove_all(work_);
    }
    void StartA(std::vector<std::string> args) {
        // The old simulator must be gone before the new one starts on the same link path;
        // assigning over it would destroy it only after the new one was built.
        a_.reset();
        args.insert(args.end(), {"--link", linkA_});
        a_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(a_->IsReady()) << a_->Errors();
    }
    void StartB(std::vector<std::string> args) {
        b_.reset();
        args.insert(args.end(), {"--link", linkB_});
        b_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(b_->IsReady()) << b_->Errors();
    }
    BackupReport BackUp() {
        BackupOptions options;
        // Four IDs and a short timeout keep the scan quick. Nobody answers at 0 and 2, so silent
        // IDs must not count as failures.
        options.scan.ids = {0, 1, 2, 7};
        options.scan.timeout = std::chrono::milliseconds(30);
        return BackupBus(folder_, {linkA_, linkB_}, options);
    }
    nlohmann::json Manifest() const {
        std::ifstream in(folder_ + "/bus.json");
        return nlohmann::json::parse(in);
    }
    void SaveManifest(const nlohmann::json& json) const {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // and the next call reads the whole text.
        std::ofstream(folder_ + "/bus.json") << json.dump(2);
    }
    static std::string Text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string work_, folder_, linkA_, linkB_;
    std::unique_ptr<SimProcess> a_, b_;
};

TEST_F(BackupTest, SavesEveryServoOfEveryPortAndNeverOverwritesABackup) {
    const BackupReport report = BackUp();
    EXPECT_TRUE(report.failures.empty());
    ASSERT_EQ(report.manifest.servos.size(), 2u);
    const BackupServo& a = report.manifest.servos[0];
    const BackupServo& b = report.manifest.servos[1];
    EXPECT_EQ(a.port, linkA_);
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.rate, 115200);
    EXPECT_EQ(b.id, 7);
    EXPECT_EQ(b.rate, 625000);
    EXPECT_EQ(b.version, SimulatedServo::kDefaultVersion);
    EXPECT_NE(a.file, b.file);
    // The files are the window's own parameter files.
    EXPECT_NE(Text(folder_ + "/" + a.file).find("[Varnello]"), std::string::npos);
    EXPECT_EQ(ReadBackupManifest(folder_).servos.size(), 2u);

    // The second backup must throw and leave the first manifest byte for byte as it was.
    const std::string manifest = Text(folder_ + "/bus.json");
    EXPECT_THROW(BackUp(), BackupError);
    EXPECT_EQ(Text(folder_ + "/bus.json"), manifest);
    EXPECT_TRUE(CheckBus(folder_).empty());
}

TEST_F(BackupTest, CheckNamesEachDifferenceAndRestoreMendsIt) {
    BackUp();
    ParameterSet changed;
    changed.stretch = 99;
    {
        // The inner block ends this Bus before CheckBus opens the same port. The offset is set by
        // a call of its own, because a parameter write leaves it alone.
        Bus bus(linkB_, 625000);
        ASSERT_TRUE(bus.WriteParameters(7, changed));
        ASSERT_TRUE(bus.SetOffset(7, 201));
    }
    const auto differences = CheckBus(folder_);
    std::vector<std::string> fields;
    for (const BackupDifference& d : differences) {
        // Servo 1 was not changed, so a difference reported for any other ID than 7 is wrong.
        EXPECT_EQ(d.servo.id, 7);
        fields.push_back(d.field);
    }
    EXPECT_NE(std::find(fields.begin(), fields.end(), "STR"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "OFFSET"), fields.end());
    for (const BackupDifference& d : differences) {
        if (d.field == "STR") {
            EXPECT_EQ(d.busValue, "99");
        }
    }

    const auto results = RestoreBus(folder_);
    ASSERT_EQ(results.size(), 2u);
    for (const RestoreResult& r : results)
        EXPECT_EQ(r.outcome, RestoreOutcome::Restored) << r.detail;
    EXPECT_TRUE(CheckBus(folder_).empty());
}

TEST_F(BackupTest, AServoMissingOrOfAnotherVersionIsRefusedUnlessForced) {
    BackUp();
    nlohmann::json json = Manifest();
    // Entry 0 now disagrees with the servo on the first line, and the copied entry with ID 9 names
    // a servo that is not on the second. The untouched entry between them must still be restored.
    json["servos"][0]["version"] = 19;
    nlohmann::json ghost = json["servos"][1];
    ghost["id"] = 9;
    json["servos"].push_back(ghost);
    SaveManifest(json);
    const auto before = a_->DeviceFrames().size();

    const auto refused = RestoreBus(folder_);
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].outcome, RestoreOutcome::VersionDiffers);
    EXPECT_NE(refused[0].detail.find("version 18 on the bus, 19 in the backup"), std::string::npos);
    EXPECT_EQ(refused[1].outcome, RestoreOutcome::Restored);
    EXPECT_EQ(refused[2].outcome, RestoreOutcome::Missing);
    // Only the version read reached the servo of another version.
    EXPECT_EQ(a_->DeviceFrames().size(), before + 1);

    RestoreOptions force;
    force.force = true;
    // Force writes despite the version difference, but it cannot make an absent servo answer, so
    // that entry changes from Missing to Failed.
    const auto forced = RestoreBus(folder_, force);
    EXPECT_EQ(forced[0].outcome, RestoreOutcome::Restored);
    EXPECT_EQ(forced[2].outcome, RestoreOutcome::Failed); // nobody answers at ID 9
}

TEST_F(BackupTest, AnUnplugInTheMiddleSaysWhatWasWrittenWhatWasUnderWayAndWhatWasNotTouched) {
    BackUp();
    nlohmann::json json = Manifest();
    nlohmann::json second = json["servos"][0];
    second["id"] = 2;
    // Results follow the manifest's order, so the copy goes right behind entry 0: both use the
    // first line, and the entry of the second line moves to index 2. Losing the first line must
    // not stop the restore on the other.
    json["servos"].insert(json["servos"].begin() + 1, second);
    SaveManifest(json);
    // The version read and the program's fresh read are answered; the line drops at the write.
    StartA({"--id", "1", "--hang-up-after", "2"});

    const auto results = RestoreBus(folder_);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, RestoreOutcome::Interrupted) << results[0].detail;
    EXPECT_EQ(results[1].outcome, RestoreOutcome::NotTouched);
    EXPECT_EQ(results[1].servo.id, 2);
    EXPECT_EQ(results[2].outcome, RestoreOutcome::Restored) << results[2].detail;
    EXPECT_EQ(results[2].servo.port, linkB_);
}

TEST_F(BackupTest, ABrokenBackupIsRefusedBeforeAnyPortOpens) {
    BackUp();
    const nlohmann::json good = Manifest();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> spoil;
        const char* text;
    } const cases[] = {
        {"a file outside the folder",
         [](nlohmann::json& j) { j["servos"][0]["file"] = "../x.VXR"; },
         "not the name of a parameter file"},
        {"an ID beyond 31", [](nlohmann::json& j) { j["servos"][0]["id"] = 40; }, "outside 0..31"},
        {"a rate the servo lacks", [](nlohmann::json& j) { j["servos"][0]["rate"] = 9600; },
         "not 115200, 625000 or 1250000"},
        {"a servo listed twice", [](nlohmann::json& j) { j["servos"][1] = j["servos"][0]; },
         "listed twice"},
        {"no servos", [](nlohmann::json& j) { j["servos"] = nlohmann::json::array(); },
         "lists no servo"},
        {"another format", [](nlohmann::json& j) { j["format"] = "x"; }, "not a Varnello"},
    };
    const auto before = a_->DeviceFrames().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the good manifest, so that it carries one fault
        // only.
        nlohmann::json json = good;
        c.spoil(json);
        SaveManifest(json);
        try {
            RestoreBus(folder_);
            ADD_FAILURE() << "restored";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    std::ofstream(folder_ + "/bus.json") << "{ not json";
    EXPECT_THROW(CheckBus(folder_), BackupError);
    // The good manifest goes back first, so that the parameter file is the only thing wrong. Its
    // stretch of 999 lies beyond 1 to 127.
    SaveManifest(good);
    std::ofstream(folder_ + "/" + good["servos"][1]["file"].get<std::string>())
        << "[Varnello]\nSTR=999\n";
    EXPECT_THROW(RestoreBus(folder_), BackupError);
    // The spoilt file belongs to the second entry while the first is in order, so an unchanged
    // count here shows that the files are checked before the first servo is addressed.
    EXPECT_EQ(a_->DeviceFrames().size(), before);
}

} // namespace
