// TForm1 on the Win32 widget set against the servo simulated inside the program (COM999, as
// "varnello --simulate" lists it), driven through the windows as the operator drives them: the
// window's layout as the form sets it, detection from "what number", READ, PROGRAM with its
// read-back, a click that comes while an exchange waits, and the note of a port that has gone.
#include "tests/windows/win32/Operator.h"
#include "varnello/simulated/SimulatedPortDriver.h"
#include "window/form/Simulation.h"
#include "window/form/Varnello15_u.h"
#include "window/win32/Win32WidgetSet.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace varnello;
using namespace win32_operator;

namespace {

std::string Caption(const std::string& tag) {
    return "Varnello for QLX3.0 V1.5 [" + tag + "]";
}

// The place the form gave a control of the Win32 set.
template <class... Types> TRect PlacedAs(TControl* control) {
    TRect placed{};
    ((dynamic_cast<Win32Control<Types>*>(control)
          ? void(placed = dynamic_cast<Win32Control<Types>*>(control)->Placed())
          : void()),
     ...);
    return placed;
}

TRect PlacedOf(TControl* control) {
    return PlacedAs<TPanel, TLabel, TEdit, TScrollBar, TComboBox, TButton, TSpeedButton, TCheckBox,
                    TRadioButton>(control);
}

class Win32FormOnSimulatedServo : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder =
            std::filesystem::temp_directory_path() / ("varnello-win32-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        Start();
        ASSERT_EQ(form->CommPort->Item(1), "COM999");
        Choose(*form->CommPort, 1);
        ASSERT_TRUE(WaitForCaption(Caption("COM999 OK")));
    }

    void TearDown() override {
        form->Window->Close();
        form.reset();
        std::filesystem::remove_all(folder);
    }

    void Start() {
        // A register that lists no port of the machine: a key that does not exist.
        Form1Environment environment{
            folder.string(),
            [] { return PortRegister("HKEY_CURRENT_USER\\Software\\Varnello\\NoSuchKey", ""); },
            {}};
        form = std::make_unique<TForm1>(std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
                                        WithSimulatedServo(std::move(environment), servo));
        form->Window->Show();
    }

    bool WaitForCaption(const std::string& caption) {
        return RunUntil([&] { return form->Window->Caption() == caption; });
    }
    SimulatedServo::Image Memory() {
        return servo->WithServo([](SimulatedServo& s) { return s.Memory(); });
    }

    std::shared_ptr<SimulatedPortDriver> servo = std::make_shared<SimulatedPortDriver>(1, 115200);
    std::filesystem::path folder;
    std::unique_ptr<TForm1> form;
};

TEST_F(Win32FormOnSimulatedServo, EveryWindowIsWhereTheFormPutIt) {
    // Shown, the window gives the focus to its first control, as a dialog does.
    EXPECT_TRUE(RunUntil(
        [&] { return form->Window->ActiveControl() == static_cast<TControl*>(form->CommPort); },
        std::chrono::seconds(3)));
    RECT client{};
    ::GetClientRect(Handle(*form->Window), &client);
    EXPECT_EQ(client.right, 498);
    EXPECT_EQ(client.bottom, 313);
    const std::pair<TPanel*, TRect> panels[] = {
        {form->CommPanel, {0, 0, 249, 97}},   {form->Panel3, {0, 97, 249, 24}},
        {form->QLXPanel, {0, 121, 249, 192}}, {form->MovePanel, {249, 0, 249, 121}},
        {form->Panel1, {249, 121, 249, 192}},
    };
    for (const auto& [panel, place] : panels)
        EXPECT_EQ(panel->Bounds(), place) << panel->Name();

    // Every child window, as the system reports it, at the place the form gave it; a label at
    // its place and the size of its text.
    auto& window = dynamic_cast<Win32Form&>(*form->Window);
    ASSERT_GE(window.Children.size(), 80u);
    for (TControl* control : window.Children) {
        const TRect placed = PlacedOf(control);
        const TRect shown = control->Bounds();
        if (dynamic_cast<TLabel*>(control)) {
            EXPECT_EQ(shown.left, placed.left) << control->Name();
            EXPECT_EQ(shown.top, placed.top) << control->Name();
            EXPECT_GT(shown.width, 0) << control->Name();
            EXPECT_GT(shown.height, 0) << control->Name();
        } else {
            EXPECT_EQ(shown, placed) << control->Name();
        }
    }
    // Each window carries its control's name, for tools that look at the windows from outside.
    EXPECT_EQ(WindowName(Handle(*form->Window)), form->Window->Name());
    for (TControl* control : window.Children)
        EXPECT_EQ(WindowName(Handle(*control)), control->Name());
    // The picture buttons have their icons.
    for (TSpeedButton* button :
         {form->PROGRAM_BTN, form->READ_BTN, form->OpenBtn, form->SaveBtn, form->EXIT_BTN})
        EXPECT_TRUE(dynamic_cast<Win32SpeedButton*>(button)->HasIcon()) << button->Name();
}

TEST_F(Win32FormOnSimulatedServo, DetectsReadsAndProgramsWithTheReadBack) {
    // "what number" finds ID 1 at 115200 bit/s and reads everything.
    Choose(*form->IdNumber, 0);
    ASSERT_TRUE(WaitForCaption(Caption("ID>READ OK")));
    EXPECT_EQ(form->IdNumber->ItemIndex(), 2);
    EXPECT_EQ(form->CommRate->Text(), "115200");
    EXPECT_EQ(form->VER_E->Text(), std::to_string(SimulatedServo::kDefaultVersion));

    Click(*form->READ_BTN);
    ASSERT_TRUE(WaitForCaption(Caption("QLX>READ OK")));
    const ParameterSet read = form->ControlValues();

    // PROGRAM writes the edited set; the value typed into a box is committed by PROGRAM itself.
    const SimulatedServo::Image before = Memory();
    const int punch = read.punch == 9 ? 8 : 9;
    form->PUNCH->SetPosition(punch);
    Click(*form->KRKR_ON);
    ASSERT_TRUE(RunUntil([&] { return form->KRKR_ON->Checked(); }));
    EXPECT_FALSE(form->KRKR_OFF->Checked());
    Type(*form->DBAND_E, "4");
    ASSERT_TRUE(RunUntil([&] { return form->DBAND_E->Text() == "4"; }));
    Click(*form->PROGRAM_BTN);
    ASSERT_TRUE(WaitForCaption(Caption("QLX>WRITE OK")));
    EXPECT_EQ(form->DBAND->Position(), 4);
    EXPECT_NE(Memory(), before);

    form->SetDefaults();
    Click(*form->READ_BTN);
    ASSERT_TRUE(WaitForCaption(Caption("QLX>READ OK")));
    const ParameterSet again = form->ControlValues();
    EXPECT_EQ(again.punch, punch);
    EXPECT_EQ(again.deadBand, 4);
    EXPECT_TRUE(again.rotationMode);
}

TEST_F(Win32FormOnSimulatedServo, AClickThatComesDuringAnExchangeRunsAfterIt) {
    form->IdNumber->SetItemIndex(2); // ID 1
    ServoFaults faults;
    faults.answerDelay = std::chrono::milliseconds(150); // a slow servo: READ waits a while
    servo->SetFaults(faults);
    form->VER_E->Clear();
    Click(*form->READ_BTN);
    Click(*form->VER_BTN); // dispatched by READ's own wait
    ASSERT_TRUE(WaitForCaption(Caption("VER>READ OK")));
    EXPECT_EQ(form->VER_E->Text(), std::to_string(SimulatedServo::kDefaultVersion));
    EXPECT_EQ(form->STR1_E->Text(), std::to_string(form->ControlValues().stretch));
}

TEST_F(Win32FormOnSimulatedServo, FreeModePollsAtItsInterval) {
    form->IdNumber->SetItemIndex(2); // ID 1
    Click(*form->Free);
    ASSERT_TRUE(RunUntil([&] { return form->History().Samples().size() >= 11; }));
    Click(*form->Free);
    ASSERT_TRUE(RunUntil([&] { return !form->Tch->Enabled(); }));
    EXPECT_TRUE(servo->WithServo([](SimulatedServo& s) { return s.IsFree(); }));
}

TEST_F(Win32FormOnSimulatedServo, ARememberedPortThatHasGoneSaysWhyBelowTheWindow) {
    form->Window->Close();
    form.reset();
    std::ofstream(folder / "Varnello.ini") << "[Zepmor]\r\nCommPort=1\r\nCommPortNo=998\r\n";
    Start();
    ASSERT_TRUE(WaitForCaption(Caption("COM998 NG")));
    Win32WidgetSet& set = Win32Widgets();
    EXPECT_EQ(set.Note(*form->Window), "COM998: この番号のシリアルポートはありません");
    HWND note = set.NoteWindow(*form->Window);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(::IsWindowVisible(note));

    Choose(*form->CommPort, 1);
    ASSERT_TRUE(WaitForCaption(Caption("COM999 OK")));
    EXPECT_EQ(set.Note(*form->Window), "");
    EXPECT_FALSE(::IsWindowVisible(note));
}

} // namespace
