// TForm1 on the headless widget set against the servo simulated inside the program (COM999, as
// "varnello --simulate" lists it): the real form, the real serial component and its workers, the
// real protocol, and the servo's own memory to see what was written. No window system.
#include "varnello/simulated/SimulatedPortDriver.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/headless/HeadlessWidgetSet.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace varnello;

namespace {

// A register that lists no port of the machine: a folder (a key) that does not exist.
PortRegister NoMachinePorts(const std::filesystem::path& folder) {
#ifdef _WIN32
    (void)folder;
    return PortRegister("HKEY_CURRENT_USER\\Software\\Varnello\\NoSuchKey", "");
#else
    return PortRegister((folder / "no-sysfs").string(), "/dev", "");
#endif
}

std::string Caption(const std::string& tag) {
    return "Varnello for QLX3.0 V1.5 [" + tag + "]";
}

// The form on the simulated servo only, its settings file in a folder of its own.
class FormOnSimulatedServo : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() /
                 ("varnello-headless-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        Form1Environment environment{
            folder.string(), [this] { return NoMachinePorts(folder); }, {}};
        form = std::make_unique<TForm1>(std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
                                        WithSimulatedServo(std::move(environment), servo));
        form->Window->Show();
        widgets.Reset();
        ASSERT_EQ(form->CommPort->Count(), 2);
        ASSERT_EQ(form->CommPort->Item(1), "COM999");
        Choose(form->CommPort, 1);
        ASSERT_EQ(form->Window->Caption(), Caption("COM999 OK"));
    }

    void TearDown() override {
        form->Window->Close();
        form.reset();
        std::filesystem::remove_all(folder);
    }

    // Closes the window and starts it again with `settings` as its Varnello.ini.
    void Restart(const std::string& settings) {
        form->Window->Close();
        form.reset();
        std::ofstream(folder / "Varnello.ini", std::ios::binary) << settings;
        widgets.Reset();
        Form1Environment environment{
            folder.string(), [this] { return NoMachinePorts(folder); }, {}};
        form = std::make_unique<TForm1>(std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
                                        WithSimulatedServo(std::move(environment), servo));
        form->Window->Show();
    }

    static void Choose(TComboBox* list, int index) {
        dynamic_cast<HeadlessComboBox*>(list)->Choose(index);
    }
    static void Click(TControl* button) {
        if (auto* push = dynamic_cast<HeadlessButton*>(button))
            return push->Click();
        dynamic_cast<HeadlessSpeedButton*>(button)->Click();
    }
    SimulatedServo::Image Memory() {
        return servo->WithServo([](SimulatedServo& s) { return s.Memory(); });
    }

    HeadlessWidgetSet& widgets = HeadlessWidgets();
    std::shared_ptr<SimulatedPortDriver> servo = std::make_shared<SimulatedPortDriver>(1, 115200);
    std::filesystem::path folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(FormOnSimulatedServo, DetectsReadsProgramsAndPollsInFreeMode) {
    // "what number" finds ID 1 at 115200 bit/s and reads everything.
    Choose(form->IdNumber, 0);
    EXPECT_EQ(form->Window->Caption(), Caption("ID>READ OK"));
    EXPECT_EQ(form->IdNumber->ItemIndex(), 2);
    EXPECT_EQ(form->CommRate->Text(), "115200");
    EXPECT_EQ(form->VER_E->Text(), std::to_string(SimulatedServo::kDefaultVersion));

    Click(form->READ_BTN);
    EXPECT_EQ(form->Window->Caption(), Caption("QLX>READ OK"));
    const ParameterSet read = form->ControlValues();

    // PROGRAM writes the edited set into the fresh image; the servo's memory holds it.
    const SimulatedServo::Image before = Memory();
    form->PUNCH->SetPosition(read.punch == 9 ? 8 : 9);
    SetChecked(form->KRKR_ON, true);
    dynamic_cast<HeadlessEdit*>(form->DBAND_E)->Type("4"); // committed by PROGRAM itself
    Click(form->PROGRAM_BTN);
    EXPECT_EQ(form->Window->Caption(), Caption("QLX>WRITE OK"));
    EXPECT_EQ(form->DBAND->Position(), 4);
    const SimulatedServo::Image after = Memory();
    EXPECT_NE(after, before);

    form->SetDefaults();
    Click(form->READ_BTN);
    const ParameterSet again = form->ControlValues();
    EXPECT_EQ(again.punch, read.punch == 9 ? 8 : 9);
    EXPECT_EQ(again.deadBand, 4);
    EXPECT_TRUE(again.rotationMode);

    // FREE polls every 100 ms: the position bar follows the output, which FREE set free.
    SetChecked(form->Free, true);
    ASSERT_TRUE(form->Tch->Enabled());
    ASSERT_TRUE(widgets.RunUntil([&] { return form->History().Samples().size() >= 3; }));
    EXPECT_TRUE(servo->WithServo([](SimulatedServo& s) { return s.IsFree(); }));
    EXPECT_EQ(form->Move->Position(), form->History().Samples().back().position / 10);
    SetChecked(form->Free, false);
    EXPECT_FALSE(form->Tch->Enabled());
    EXPECT_TRUE(widgets.Boxes.empty());
}

TEST_F(FormOnSimulatedServo, GuardWordsOutOfRangeRefuseTheWriteWithTheWarning) {
    form->IdNumber->SetItemIndex(2); // ID 1
    ServoFaults faults;
    faults.badGuards = true;
    servo->SetFaults(faults);
    const SimulatedServo::Image before = Memory();
    Click(form->PROGRAM_BTN);
    EXPECT_EQ(form->Window->Caption(), Caption("QLX>WRITE NG"));
    ASSERT_EQ(widgets.Boxes.size(), 1u);
    EXPECT_EQ(widgets.Boxes[0].kind, "write refusal");
    EXPECT_EQ(widgets.Boxes[0].caption, "注意：書き込こみ不可");
    EXPECT_EQ(Memory(), before);
}

TEST_F(FormOnSimulatedServo, AClickDuringAnExchangeRunsAfterIt) {
    form->IdNumber->SetItemIndex(2); // ID 1
    ServoFaults faults;
    faults.answerDelay = std::chrono::milliseconds(150); // a slow servo: READ waits a while
    servo->SetFaults(faults);
    std::vector<std::string> captions;
    bool clicked = false;
    // The click comes from the loop while READ waits for the memory.
    auto alive = std::make_shared<int>(0);
    widgets.CallLater(30, alive, [&] {
        clicked = true;
        captions.push_back(form->Window->Caption());
        Click(form->VER_BTN);
    });
    Click(form->READ_BTN);
    captions.push_back(form->Window->Caption());
    ASSERT_TRUE(clicked);
    EXPECT_EQ(captions[0], Caption("com")); // the click came during the read's exchange
    EXPECT_EQ(captions[1], Caption("QLX>READ OK"));
    // Held back, the version read runs once the read has ended.
    ASSERT_TRUE(
        widgets.RunUntil([&] { return form->Window->Caption() == Caption("VER>READ OK"); }));
    EXPECT_EQ(form->VER_E->Text(), std::to_string(SimulatedServo::kDefaultVersion));
}

// A remembered port that is no longer listed opens nothing: the caption says NG and the note
// under the window says why until another port is chosen; the close takes the note down.
TEST_F(FormOnSimulatedServo, ARememberedPortThatHasGoneOpensNothingAndSaysWhy) {
    Restart("[Zepmor]\r\nCommPort=1\r\nCommPortNo=998\r\n");
    EXPECT_EQ(form->Window->Caption(), Caption("COM998 NG"));
    EXPECT_EQ(form->CommPort->ItemIndex(), 0);
    EXPECT_FALSE(form->CommX1->IsOpen());
    EXPECT_EQ(widgets.ShownNote, "COM998: この番号のシリアルポートはありません");

    Choose(form->CommPort, 1);
    EXPECT_EQ(form->Window->Caption(), Caption("COM999 OK"));
    EXPECT_EQ(widgets.ShownNote, "");

    Restart("[Zepmor]\r\nCommPort=1\r\nCommPortNo=998\r\n");
    EXPECT_FALSE(widgets.ShownNote.empty());
    form->Window->Close();
    EXPECT_EQ(widgets.ShownNote, "");
}

// The window started with two servos on COM999's line, as "varnello --simulate-servo 1
// --simulate-servo 2:625000:slave,version=30" starts it: each one is read by choosing its ID and
// rate, and neither answers at the other's.
class FormOnTwoSimulatedServos : public FormOnSimulatedServo {
protected:
    FormOnTwoSimulatedServos() {
        std::vector<std::string> line = {"varnello", "--simulate-servo", "1", "--simulate-servo",
                                         "2:625000:slave,version=30"};
        choice = TakeSimulationOptions(line);
        servo = SimulatedPortFor(choice);
    }
    // READ of `id` at the rate list's `rateRow`; the caption it leaves.
    std::string ReadServo(int id, int rateRow) {
        form->IdNumber->SetItemIndex(id + 1);
        form->CommRate->SetItemIndex(rateRow);
        Click(form->READ_BTN);
        return form->Window->Caption();
    }
    SimulationChoice choice;
};

TEST_F(FormOnTwoSimulatedServos, ReadsEachServoByItsIdAndRate) {
    ASSERT_TRUE(choice.simulate) << choice.error;
    EXPECT_EQ(ReadServo(1, 0), Caption("QLX>READ OK"));
    EXPECT_FALSE(form->SLAVE_ON->Checked());
    Click(form->VER_BTN);
    EXPECT_EQ(form->Window->Caption(), Caption("VER>READ OK"));
    EXPECT_EQ(form->VER_E->Text(), std::to_string(SimulatedServo::kDefaultVersion));

    EXPECT_EQ(ReadServo(2, 1), Caption("QLX>READ OK"));
    EXPECT_TRUE(form->SLAVE_ON->Checked());
    Click(form->VER_BTN);
    EXPECT_EQ(form->VER_E->Text(), "30");

    // Each answers at its own rate only.
    EXPECT_EQ(ReadServo(2, 0), Caption("QLX>READ NG"));
    EXPECT_EQ(ReadServo(1, 1), Caption("QLX>READ NG"));
    EXPECT_TRUE(widgets.Boxes.empty());
}

} // namespace
