// Backup, check and restore of the servos on two buses: two varnello-sim programs on two
// pseudo-terminals, the real stack in between.
#include "tests/support/FakeAdapters.h"
#include "tests/support/SimProcess.h"
#include "varnello/varnello.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

// Fixture with one simulated servo behind each of two links: ID 1 at 115200 on linkA_ and ID 7 at
// 625000 on linkB_. Tests back both up into folder_, then change a servo, the manifest or a
// simulator, and look at what a check or restore reports. The frame count of a simulator serves as
// evidence of what really reached its servo.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the X characters in place, so the pattern must be a
        // writable array and not a pointer to a literal.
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
        // The simulators go first, because the links they were given lie inside the folder that is
        // removed next.
        a_.reset();
        b_.reset();
        fs::remove_all(work_);
    }
    void StartA(std::vector<std::string> args) {
        // The old simulator must be gone before its successor claims the same link; assigning over
        // a_ alone would destroy it only after the new one had started. A restart also replaces
        // the object whose frames are counted, so a count taken earlier no longer applies.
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
    // Scans four IDs, of which two answer, at the default rates. The short timeout limits the wait
    // on each silent ID. Calling this twice in one test throws, because folder_ then already holds
    // a backup.
    BackupReport BackUp() {
        BackupOptions options;
        options.scan.ids = {0, 1, 2, 7};
        options.scan.timeout = std::chrono::milliseconds(30);
        return BackupBus(folder_, {linkA_, linkB_}, options);
    }
    nlohmann::json Manifest() const {
        std::ifstream in(folder_ + "/bus.json");
        return nlohmann::json::parse(in);
    }
    // Overwrites bus.json with an edited manifest while the parameter files stay as they were, so
    // a test can make the two disagree.
    void SaveManifest(const nlohmann::json& json) const {
        std::ofstream(folder_ + "/bus.json") << json.dump(2);
    }
    // Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
    // empty string, not an error.
    static std::string Text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // SetUp only chooses the name folder_; the folder itself appears with the first backup. The
    // links and folder_ all lie under work_, so removing work_ cleans up everything.
    std::string work_, folder_, linkA_, linkB_;
    std::unique_ptr<SimProcess> a_, b_;
};

TEST_F(BackupTest, SavesEveryServoOfEveryPortAndNeverOverwritesABackup) {
    const BackupReport report = BackUp();
    EXPECT_TRUE(report.failures.empty());
    // The servos come in the order of the ports given, so index 0 is the servo on linkA_ and index
    // 1 the one on linkB_. Other tests rely on this order when they edit the manifest by index.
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

    const std::string manifest = Text(folder_ + "/bus.json");
    // The refusal must come before anything is written: bus.json keeps its exact bytes, and the
    // check below still finds a usable backup.
    EXPECT_THROW(BackUp(), BackupError);
    EXPECT_EQ(Text(folder_ + "/bus.json"), manifest);
    EXPECT_TRUE(CheckBus(folder_).empty());
}

// The steps a run reports, as "step port id rate done/total".
std::vector<std::string> Steps(const std::vector<BackupProgress>& heard) {
    std::vector<std::string> steps;
    for (const BackupProgress& p : heard) {
        // The last branch takes whatever is not one of the three named steps, so a new BackupStep
        // would be shown as "restoring" until it gets a branch of its own.
        const char* step = p.step == BackupStep::Scanning   ? "scanning"
                           : p.step == BackupStep::Saving   ? "saving"
                           : p.step == BackupStep::Checking ? "checking"
                                                            : "restoring";
        steps.push_back(std::string(step) + " " + p.port + " " + std::to_string(p.servo.id) + " " +
                        std::to_string(p.servo.bitRate) + " " + std::to_string(p.done) + "/" +
                        std::to_string(p.total));
    }
    return steps;
}

TEST_F(BackupTest, TheProgressHookCountsProbesOverEveryPortThenServos) {
    std::vector<BackupProgress> heard;
    BackupOptions options;
    // Two IDs at two rates on two distinct ports make 2 * 2 * 2 = 8 probes, the total in each line
    // of the backup. If the repeated linkA_ counted, the total would be 12.
    options.scan.ids = {1, 7};
    options.scan.rates = {115200, 625000};
    options.scan.timeout = std::chrono::milliseconds(30);
    options.progress = [&](const BackupProgress& p) { heard.push_back(p); };
    // A port given twice is scanned once and counts once.
    ASSERT_EQ(BackupBus(folder_, {linkA_, linkB_, linkA_}, options).manifest.servos.size(), 2u);
    const std::string a = linkA_, b = linkB_;
    // The hook is called before each probe, so done starts at 0. Saving is no probe and repeats
    // the current count: ID 1 is saved at 2/8, after both IDs were tried at 115200, and the next
    // probe is also 2/8. The scan then goes on at 625000 with ID 1 included, although that servo
    // was already found.
    EXPECT_EQ(Steps(heard),
              (std::vector<std::string>{
                  "scanning " + a + " 1 115200 0/8", "scanning " + a + " 7 115200 1/8",
                  "saving " + a + " 1 115200 2/8", "scanning " + a + " 1 625000 2/8",
                  "scanning " + a + " 7 625000 3/8", "scanning " + b + " 1 115200 4/8",
                  "scanning " + b + " 7 115200 5/8", "scanning " + b + " 1 625000 6/8",
                  "scanning " + b + " 7 625000 7/8", "saving " + b + " 7 625000 8/8"}));
    // The same hook fills the same list for the check and the restore, so the backup's steps are
    // dropped first. From here the total is the 2 servos of the manifest and not a number of
    // probes.
    heard.clear();
    CheckOptions check;
    check.progress = options.progress;
    EXPECT_TRUE(CheckBus(folder_, check).empty());
    RestoreOptions restore;
    restore.progress = options.progress;
    for (const RestoreResult& r : RestoreBus(folder_, restore))
        EXPECT_EQ(r.outcome, RestoreOutcome::Restored) << r.detail;
    EXPECT_EQ(Steps(heard), (std::vector<std::string>{"checking " + a + " 1 115200 0/2",
                                                      "checking " + b + " 7 625000 1/2",
                                                      "restoring " + a + " 1 115200 0/2",
                                                      "restoring " + b + " 7 625000 1/2"}));
}

TEST_F(BackupTest, AProgressHookThatThrowsEndsTheBackupWithoutAManifest) {
    BackupOptions options;
    options.scan.ids = {1, 7};
    options.scan.timeout = std::chrono::milliseconds(30);
    options.progress = [&](const BackupProgress& p) {
        // The exception is raised at the first report about the second port, when the first port
        // has been scanned and saved completely. It must reach the caller as it is and not be
        // turned into an entry in the failures.
        if (p.port == linkB_)
            throw std::runtime_error("stop");
    };
    EXPECT_THROW(BackupBus(folder_, {linkA_, linkB_}, options), std::runtime_error);
    // The first port's servo was saved before the hook threw.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_))
        files.push_back(entry.path().filename().string());
    // One file means that bus.json is absent: the manifest is written only after every port is
    // done, so a backup cut short cannot be mistaken for a whole one.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("ttyA-ID01.VXR"), std::string::npos) << files[0];
}

TEST_F(BackupTest, CheckNamesEachDifferenceAndRestoreMendsIt) {
    BackUp();
    ParameterSet changed;
    changed.stretch = 99;
    {
        // The inner block closes this Bus before CheckBus opens the same port. The rate must be
        // given because ID 7 listens at 625000.
        Bus bus(linkB_, 625000);
        ASSERT_TRUE(bus.WriteParameters(7, changed));
        // 201 lies inside 190..250, the range an offset write can reach, so the restore below is
        // able to undo it.
        ASSERT_TRUE(bus.SetOffset(7, 201));
    }
    const auto differences = CheckBus(folder_);
    std::vector<std::string> fields;
    for (const BackupDifference& d : differences) {
        // The servo on linkA_ was left alone, so a difference naming any ID but 7 would be a false
        // alarm.
        EXPECT_EQ(d.servo.id, 7);
        fields.push_back(d.field);
    }
    EXPECT_NE(std::find(fields.begin(), fields.end(), "STR"), fields.end());
    EXPECT_NE(std::find(fields.begin(), fields.end(), "OFFSET"), fields.end());
    for (const BackupDifference& d : differences) {
        if (d.field == "STR") {
            // busValue is what the servo holds now, not what the backup recorded.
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
    // The simulator reports version 18, so 19 makes the first entry differ from its servo without
    // touching the servo itself.
    json["servos"][0]["version"] = 19;
    // The copy keeps the port, rate and parameter file of the servo on linkB_, so only its ID 9,
    // where nothing answers, sets it apart.
    nlohmann::json ghost = json["servos"][1];
    ghost["id"] = 9;
    json["servos"].push_back(ghost);
    SaveManifest(json);
    // Counted after the backup, so that the scan's own frames do not blur the count of what the
    // restore sends.
    const auto before = a_->DeviceFrames().size();

    const auto refused = RestoreBus(folder_);
    // There is one result for each entry, in the manifest's order, and a refused entry does not
    // stop the ones after it.
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].outcome, RestoreOutcome::VersionDiffers);
    EXPECT_NE(refused[0].detail.find("version 18 on the bus, 19 in the backup"), std::string::npos);
    EXPECT_EQ(refused[1].outcome, RestoreOutcome::Restored);
    EXPECT_EQ(refused[2].outcome, RestoreOutcome::Missing);
    // Only the version read reached the servo of another version.
    EXPECT_EQ(a_->DeviceFrames().size(), before + 1);

    RestoreOptions force;
    force.force = true;
    const auto forced = RestoreBus(folder_, force);
    EXPECT_EQ(forced[0].outcome, RestoreOutcome::Restored);
    // Force skips the refusal, not the outcome: the write is attempted, gets no answer and is
    // reported as Failed instead of Missing.
    EXPECT_EQ(forced[2].outcome, RestoreOutcome::Failed); // nobody answers at ID 9
}

TEST_F(BackupTest, AnUnplugInTheMiddleSaysWhatWasWrittenWhatWasUnderWayAndWhatWasNotTouched) {
    BackUp();
    nlohmann::json json = Manifest();
    nlohmann::json second = json["servos"][0];
    second["id"] = 2;
    // The added entry shares linkA_ with the first and stands right behind it, giving the order ID
    // 1 and ID 2 on linkA_, then ID 7 on linkB_. Only this order shows an entry that waits on a
    // port already lost.
    json["servos"].insert(json["servos"].begin() + 1, second);
    SaveManifest(json);
    // The version read and the program's fresh read are answered; the line drops at the write.
    StartA({"--id", "1", "--hang-up-after", "2"});

    const auto results = RestoreBus(folder_);
    ASSERT_EQ(results.size(), 3u);
    // Interrupted warns that the servo may hold part of the values, as the line dropped with its
    // write under way. ID 2 was never begun, and the loss of one port leaves the other port's
    // restore unaffected.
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
        // Each case edits its own copy of the good manifest, so the faults do not add up and each
        // message can be tied to one fault.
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
        nlohmann::json json = good;
        c.spoil(json);
        SaveManifest(json);
        try {
            RestoreBus(folder_);
            // Reached only when the restore returns normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "restored";
        } catch (const BackupError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    std::ofstream(folder_ + "/bus.json") << "{ not json";
    EXPECT_THROW(CheckBus(folder_), BackupError);
    SaveManifest(good);
    // The manifest is good again and only the second servo's parameter file is bad. The first
    // servo could be restored, yet nothing may be sent to it: the parameter files are all read
    // before the first write.
    std::ofstream(folder_ + "/" + good["servos"][1]["file"].get<std::string>())
        << "[Varnello]\nSTR=999\n";
    EXPECT_THROW(RestoreBus(folder_), BackupError);
    EXPECT_EQ(a_->DeviceFrames().size(), before);
}

TEST_F(BackupTest, AManifestWithANumberOrNameItCannotTakeIsABackupError) {
    BackUp();
    const std::string good = Text(folder_ + "/bus.json");
    // Edits the manifest as text, because a JSON value cannot hold numbers such as 1e400. It
    // replaces the first match only, which belongs to the first servo for the keys of a servo, and
    // reports a search text that is not found, so a changed layout cannot make a case pass
    // unspoiled.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The offset is taken from the manifest itself, so the search text fits whatever value the
    // simulator reported.
    const std::string offset =
        "\"offset\": " + std::to_string(Manifest()["servos"][0]["offset"].get<int>());
    const std::string id = "\"id\": 1";
    const std::string file = "\"file\": \"";
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    } const cases[] = {
        {"a number beyond a double", with(offset, "\"offset\": 1e400"), "out of range"},
        {"an integer of 100000 digits", with(offset, "\"offset\": " + std::string(100000, '9')),
         "out of range"},
        {"an ID that is not whole", with(id, "\"id\": 3.5"), "not a whole number"},
        {"an ID written with an exponent", with(id, "\"id\": 1e30"), "not a whole number"},
        {"a whole ID beyond 64 bits", with(id, "\"id\": 18446744073709551615"), "outside 0..31"},
        {"a negative rate", with("\"rate\": 115200", "\"rate\": -115200"), "not 115200"},
        {"a file name with a NUL", with(file, file + "a\\u0000"), "NUL byte"},
        {"a port with a NUL", with("\"port\": \"", "\"port\": \"\\u0000"), "NUL byte"},
        {"a format that is not a text",
         with("\"format\": \"varnello-bus-backup\"", "\"format\": 1"), "not a Varnello"},
        {"an adapter that is not an object", with(id, "\"adapter\": 3, " + id), "\"adapter\""},
    };
    const auto before = a_->DeviceFrames().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder_ + "/bus.json", std::ios::binary | std::ios::trunc) << c.text;
        // Reading, checking and restoring must each refuse the same text with the same reason, so
        // none of them can take a shortcut around the validation.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { ReadBackupManifest(folder_); }, [&] { CheckBus(folder_); },
                 [&] { RestoreBus(folder_); }}) {
            try {
                call();
                ADD_FAILURE() << "accepted";
            } catch (const BackupError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_EQ(a_->DeviceFrames().size(), before);
}

TEST_F(BackupTest, EachPortAndIdCountsOnceWhateverNamesLeadToIt) {
    const std::string other = work_ + "/alias";
    // The alias points at the pseudo-terminal itself and not at linkA_, so only following both
    // links to their device shows that they are one port.
    fs::create_symlink(fs::read_symlink(linkA_), other);
    BackupOptions options;
    // Repeated IDs and rates must collapse too. Otherwise the manifest would list ID 1 on linkA_
    // more than once, and a restore refuses a servo listed twice.
    options.scan.ids = {1, 1, 1};
    options.scan.rates = {115200, 115200};
    options.scan.timeout = std::chrono::milliseconds(30);
    std::vector<std::string> notes;
    options.notes = [&](const std::string& n) { notes.push_back(n); };
    const BackupReport report = BackupBus(folder_, {linkA_, linkA_, other}, options);
    ASSERT_EQ(report.manifest.servos.size(), 1u);
    // The first name given for a device is the one recorded.
    EXPECT_EQ(report.manifest.servos[0].port, linkA_);
    EXPECT_TRUE(report.failures.empty());
    // Counting the files as well shows that no second parameter file was left behind without an
    // entry in the manifest.
    EXPECT_EQ(
        std::count_if(fs::directory_iterator(folder_), fs::directory_iterator(),
                      [](const fs::directory_entry& e) { return e.path().extension() == ".VXR"; }),
        1);
    EXPECT_NE(
        std::find(notes.begin(), notes.end(), linkA_ + " is given twice; it is backed up once"),
        notes.end());
    EXPECT_NE(
        std::find(notes.begin(), notes.end(),
                  other + " leads to the same device as " + linkA_ + "; it is backed up once"),
        notes.end());
    // The backup restores.
    const auto results = RestoreBus(folder_);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, RestoreOutcome::Restored) << results[0].detail;
}

TEST_F(BackupTest, AnOffsetNoOffsetWriteReachesIsNotCalledRestored) {
    BackUp();
    nlohmann::json json = Manifest();
    // 100 is accepted when the manifest is read but lies below 190, so the parameters can be
    // written while the offset cannot.
    json["servos"][0]["offset"] = 100;
    SaveManifest(json);
    const auto results = RestoreBus(folder_);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, RestoreOutcome::OffsetDiffers);
    EXPECT_NE(results[0].detail.find("the offset 100 lies outside 190..250"), std::string::npos)
        << results[0].detail;
    EXPECT_EQ(results[1].outcome, RestoreOutcome::Restored);
    // What the restore says agrees with what a check finds.
    const auto differences = CheckBus(folder_);
    // A single difference also shows that the other values of that servo did reach it.
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].field, "OFFSET");
}

// Two adapters, each with its own identity: a folder standing in for the system's root, where a
// by-id link and a sysfs entry with a USB serial number lead to each simulator's pseudo-terminal.
class AdapterBackupTest : public BackupTest {
protected:
    void SetUp() override {
        // The base comes first because it creates work_ and starts the simulators whose links are
        // used below.
        BackupTest::SetUp();
        StartB({"--id", "1"}); // both legs' servos are ID 1 of the same version
        adapters_ = std::make_unique<FakeAdapters>(work_ + "/root");
        adapters_->Give(linkA_, "A0001");
        adapters_->Give(linkB_, "B0002");
        // With ID, rate and version alike, the stretch is what tells the servos apart: 11 marks
        // the one behind A0001 and 99 the one behind B0002.
        SetStretch(linkA_, 11);
        SetStretch(linkB_, 99);
    }
    void TearDown() override {
        adapters_.reset();
        BackupTest::TearDown();
    }
    static void SetStretch(const std::string& link, int stretch) {
        Bus bus(link);
        // Reads the whole set first, so that writing it back changes nothing but the stretch. The
        // function returns void because the ASSERT macros need it.
        const auto read = bus.ReadParameters(1);
        ASSERT_TRUE(read) << read.Text();
        ParameterSet set = *read;
        set.stretch = stretch;
        ASSERT_TRUE(bus.WriteParameters(1, set));
    }
    static int Stretch(const std::string& link) {
        Bus bus(link);
        const auto set = bus.ReadParameters(1);
        // A failed read gives -1, which no test expects, so it shows up as a mismatch instead of
        // passing for a value.
        return set ? set->stretch : -1;
    }
    // Exchanges what the two links lead to: afterwards linkA_ reaches the servo behind B0002. The
    // simulators keep running, so a_ and b_ still mean the same servos as before.
    void SwapAdapters() { FakeAdapters::Swap(linkA_, linkB_); }
    BackupReport BackUpIdOne() {
        BackupOptions options;
        options.scan.ids = {1};
        options.scan.rates = {115200};
        options.scan.timeout = std::chrono::milliseconds(30);
        return BackupBus(folder_, {linkA_, linkB_}, options);
    }

    std::unique_ptr<FakeAdapters> adapters_;
};

TEST(BackupReportJsonTest, RecordsEachServoAsTheManifestDoesWithoutTheAdapter) {
    BackupReport report;
    report.manifest.time = "2026-12-16T17:02:03Z";
    BackupServo servo;
    servo.port = "COM3";
    servo.id = 7;
    servo.rate = 625000;
    servo.version = 31;
    servo.offset = 220;
    servo.file = "COM3_ID7.VXR";
    servo.adapter.serial = "A0001";
    report.manifest.servos.push_back(servo);
    report.failures.push_back("COM4: cannot open it");
    // The byte FF cannot occur in UTF-8, and the JSON library by default throws when it writes
    // such a string. The report must replace the byte instead, with EF BF BD.
    const std::string text = BackupReportJson("/tmp/b\xff", report);
    // The report has to stay on one line, unlike the indented bus.json.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["folder"], "/tmp/b\xef\xbf\xbd"); // a byte that is not UTF-8, replaced
    EXPECT_EQ(json["time"], "2026-12-16T17:02:03Z");
    EXPECT_EQ(json["failures"], nlohmann::json::array({"COM4: cannot open it"}));
    ASSERT_EQ(json["servos"].size(), 1u);
    EXPECT_EQ(json["servos"][0], nlohmann::json({{"port", "COM3"},
                                                 {"id", 7},
                                                 {"rate", 625000},
                                                 {"version", 31},
                                                 {"offset", 220},
                                                 {"file", "COM3_ID7.VXR"}}));
    const nlohmann::json manifest = nlohmann::json::parse(BackupManifestText(report.manifest));
    nlohmann::json recorded = manifest["servos"][0];
    // Apart from the adapter both forms must agree, so a field added to the manifest alone makes
    // this comparison fail.
    recorded.erase("adapter");
    EXPECT_EQ(json["servos"][0], recorded);
}

TEST_F(AdapterBackupTest, TheBackupRecordsEachAdapterAndTheManifestReadsItBack) {
    const BackupReport report = BackUpIdOne();
    ASSERT_EQ(report.manifest.servos.size(), 2u);
    EXPECT_EQ(report.manifest.servos[0].adapter.serial, "A0001");
    EXPECT_EQ(report.manifest.servos[0].adapter.byId, adapters_->ByIdOf("A0001"));
    EXPECT_EQ(report.manifest.servos[1].adapter.serial, "B0002");
    // Compares the whole manifest, so a field that is written but not read back is caught as well.
    EXPECT_EQ(ReadBackupManifest(folder_), report.manifest);
    EXPECT_EQ(Manifest()["servos"][1]["adapter"]["serial"], "B0002");
}

TEST_F(AdapterBackupTest, SwappedAdaptersAreRefusedUnlessMappedOrForced) {
    BackUpIdOne();
    SwapAdapters();
    // The sum covers both servos, since after the swap either could receive frames meant for the
    // other.
    const auto before = a_->DeviceFrames().size() + b_->DeviceFrames().size();
    const auto refused = RestoreBus(folder_);
    ASSERT_EQ(refused.size(), 2u);
    for (const RestoreResult& r : refused) {
        EXPECT_EQ(r.outcome, RestoreOutcome::AdapterDiffers) << r.detail;
    }
    EXPECT_NE(refused[0].detail.find("expects the adapter serial A0001"), std::string::npos)
        << refused[0].detail;
    EXPECT_NE(refused[0].detail.find("found serial B0002"), std::string::npos) << refused[0].detail;
    // Nothing reached either servo, and each keeps its own values.
    EXPECT_EQ(a_->DeviceFrames().size() + b_->DeviceFrames().size(), before);
    // linkA_ now leads to the servo that was given 99, so this value shows that the swap took
    // effect and that the backup's 11 was not written over it.
    EXPECT_EQ(Stretch(linkA_), 99);
    EXPECT_EQ(Stretch(linkB_), 11);

    const auto differences = CheckBus(folder_);
    // One difference for each servo: once the adapter is wrong, the parameters are not compared,
    // or the stretch would be listed too.
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].field, "ADAPTER");
    EXPECT_NE(differences[0].busValue.find("B0002"), std::string::npos);

    // Mapped, each backup goes to the servo it came from.
    SetStretch(linkA_, 50);
    SetStretch(linkB_, 50);
    RestoreOptions mapped;
    // The key is the port named in the backup and the value the port to use now.
    mapped.ports = {{linkA_, linkB_}, {linkB_, linkA_}};
    for (const RestoreResult& r : RestoreBus(folder_, mapped))
        EXPECT_EQ(r.outcome, RestoreOutcome::Restored) << r.detail;
    EXPECT_EQ(Stretch(linkB_), 11);
    EXPECT_EQ(Stretch(linkA_), 99);
    EXPECT_TRUE(CheckBus(folder_, CheckOptions{mapped.ports, {}}).empty());

    RestoreOptions forced;
    forced.force = true;
    for (const RestoreResult& r : RestoreBus(folder_, forced))
        EXPECT_EQ(r.outcome, RestoreOutcome::Restored) << r.detail;
    // Forced without a map, the restore goes by port name alone: the 11 saved from linkA_ is
    // written to the servo that linkA_ reaches now, which held 99.
    EXPECT_EQ(Stretch(linkA_), 11);
}

TEST_F(AdapterBackupTest, AMappingThatDoesNotFitTheBackupWritesNothing) {
    BackUpIdOne();
    const auto before = a_->DeviceFrames().size();
    struct Case {
        const char* name;
        PortMap ports;
        const char* error;
    } const cases[] = {
        {"a port the backup lacks", {{"/dev/ttyNONE", "/dev/ttyUSB9"}}, "does not hold"},
        {"two ID 1 on one port", {{"PLACEHOLDER", ""}}, "two servos of ID 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreOptions options;
        options.ports = c.ports;
        if (options.ports.count("PLACEHOLDER"))
            options.ports = {{linkA_, linkB_}};
        EXPECT_THROW(
            {
                try {
                    RestoreBus(folder_, options);
                } catch (const BackupError& e) {
                    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
                    // The inner handler checks the message, and throwing again lets EXPECT_THROW
                    // check the type. Without it the statement would end normally and count as no
                    // exception.
                    throw;
                }
            },
            BackupError);
    }
    EXPECT_EQ(a_->DeviceFrames().size(), before);
}

TEST_F(AdapterBackupTest, ABackupWithoutAdaptersStillRestores) {
    BackUpIdOne();
    nlohmann::json json = Manifest();
    // Entries without an adapter must still be accepted; the restore then has only the port name
    // to go by.
    for (nlohmann::json& servo : json["servos"])
        servo.erase("adapter");
    SaveManifest(json);
    SwapAdapters();
    std::vector<std::string> notes;
    RestoreOptions options;
    options.notes = [&](const std::string& n) { notes.push_back(n); };
    // The swap cannot be noticed here, so both entries are restored to whatever their ports lead
    // to, and the note is the only hint to the user.
    for (const RestoreResult& r : RestoreBus(folder_, options))
        EXPECT_EQ(r.outcome, RestoreOutcome::Restored) << r.detail;
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes[0].find("the backup names no adapter for this port"), std::string::npos)
        << notes[0];
}

} // namespace
