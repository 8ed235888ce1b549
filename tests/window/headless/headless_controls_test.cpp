// The headless widget set keeps the control classes' contracts as a toolkit's set does, so that a
// test of the form on it means what it would mean on the real window: the order of the events an
// operator's action runs, what a window that takes no input refuses, and input held back while
// the program pauses.
#include "window/dialogs/MessageDialog_u.h"
#include "window/headless/HeadlessWidgetSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Plays an operator's actions on headless controls and compares the log their handlers leave. Most
// tests build a fresh Window: a shown form with one panel and an edit box whose handlers append to
// `events`, where a test's other controls can add entries too, so one vector holds the order
// across controls. What earlier tests left in the shared widget set is cleared by Reset, through
// Window's constructor or directly. Timers run while Pause waits, and input held back meanwhile
// arrives in a later RunUntil.
struct Window {
    // Members initialise in the order declared: the form needs the set, the panel the form and the
    // box the panel, so these lines can't be reordered.
    HeadlessWidgetSet& set = HeadlessWidgets();
    std::unique_ptr<TForm> form = set.CreateForm("Form");
    TPanel* panel = set.CreatePanel(*form, "Panel", TPanel::Bevel::Raised);
    HeadlessEdit* box = dynamic_cast<HeadlessEdit*>(set.CreateEdit(*panel, "Box"));
    std::vector<std::string> events;

    Window() {
        // The form and its controls already exist when this body starts, so Reset has to leave
        // them usable.
        set.Reset();
        // The handlers capture `this`, so a Window has to stay where it was built; moving one
        // would leave them writing to the old object.
        box->OnEnter = [this] { events.push_back("enter"); };
        box->OnExit = [this] { events.push_back("exit"); };
        box->OnKeyDown = [this](int key, TShiftState) {
            events.push_back("down " + std::to_string(key));
        };
        box->OnKeyPress = [this](int key) { events.push_back("press " + std::to_string(key)); };
        form->Show();
    }
};

TEST(HeadlessControls, AClickTakesTheFocusFirstExceptAFlatButtons) {
    Window w;
    auto* button = dynamic_cast<HeadlessButton*>(w.set.CreateButton(*w.panel, "Button"));
    auto* flat = dynamic_cast<HeadlessSpeedButton*>(w.set.CreateSpeedButton(*w.panel, "Flat"));
    auto* check = dynamic_cast<HeadlessCheckBox*>(w.set.CreateCheckBox(*w.panel, "Check"));
    button->OnClick = [&] { w.events.push_back("button"); };
    flat->OnClick = [&] { w.events.push_back("flat"); };
    check->OnClick = [&] { w.events.push_back("check"); };

    w.box->Type("12");
    flat->Click(); // the box keeps the focus: the typing is not committed by a flat button
    button->Click();
    w.box->Type("3");
    check->Click();
    // Type("12") gives the enter, and the flat click adds no exit before its own entry. The
    // ordinary button and the check box each take the focus, so the box's exit comes before their
    // click. Type itself logs no key events.
    EXPECT_EQ(w.events, (std::vector<std::string>{"enter", "flat", "exit", "button", "enter",
                                                  "exit", "check"}));
    EXPECT_TRUE(check->Checked());
}

TEST(HeadlessControls, AWindowThatTakesNoInputRefusesTheOperator) {
    Window w;
    auto* button = dynamic_cast<HeadlessButton*>(w.set.CreateButton(*w.panel, "Button"));
    int clicks = 0;
    button->OnClick = [&] { ++clicks; };
    auto* readOnly = dynamic_cast<HeadlessEdit*>(w.set.CreateEdit(*w.panel, "ReadOnly"));
    readOnly->SetReadOnly(true);
    // Read-only binds the operator, not the program: SetText still gets through, and gives the
    // refused typing a text to leave intact.
    readOnly->SetText("kept");

    readOnly->Type("typed");
    EXPECT_EQ(readOnly->Text(), "kept");
    // Disabled only after the read-only check, so that each refusal has a single cause. Only the
    // form is disabled, yet the box and button inside it must refuse as well.
    w.form->SetEnabled(false);
    w.box->Type("typed");
    w.box->PressKey(VK_RETURN);
    button->Click();
    EXPECT_EQ(w.box->Text(), "");
    EXPECT_EQ(clicks, 0);
}

TEST(HeadlessControls, OnlyEnterAndCharactersAreKeyPresses) {
    Window w;
    constexpr int kArrowKey = 0x01000012; // a key that types nothing
    w.box->PressKey(kArrowKey);
    w.box->PressKey('7');
    w.box->PressKey(VK_RETURN);
    EXPECT_EQ(w.events, (std::vector<std::string>{"enter", "down " + std::to_string(kArrowKey),
                                                  "down 55", "press 55", "down 13", "press 13"}));
    // Enter is a key press but adds no character, so only the '7' (key 55) reaches the text.
    EXPECT_EQ(w.box->Text(), "7");
}

TEST(HeadlessControls, CloseRunsTheCloseSequenceEveryTime) {
    Window w;
    int closes = 0;
    w.form->OnClose = [&] { ++closes; };
    w.form->Close();
    w.form->Close();
    EXPECT_EQ(closes, 2);
    // The box was never hidden itself; its Visible follows the form's.
    EXPECT_FALSE(w.form->Visible());
    EXPECT_FALSE(w.box->Visible());
}

TEST(HeadlessControls, InputDuringAPauseComesAfterIt) {
    Window w;
    auto* button = dynamic_cast<HeadlessButton*>(w.set.CreateButton(*w.panel, "Button"));
    std::vector<std::string> order;
    button->OnClick = [&] { order.push_back("click"); };
    auto alive = std::make_shared<int>(0);
    w.set.CallLater(10, alive, [&] {
        order.push_back("timer");
        button->Click(); // the operator clicks while the program pauses
    });
    // The pause outlasts the 10 ms timer, so the click is certain to fall inside it.
    w.set.Pause(60);
    order.push_back("pause over");
    // The held-back click still needs the loop to run; its entry is the third.
    ASSERT_TRUE(w.set.RunUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "pause over", "click"}));
}

TEST(HeadlessControls, RadioButtonsExcludeEachOtherOnTheirPanelOnly) {
    Window w;
    TPanel* other = w.set.CreatePanel(*w.form, "Other", TPanel::Bevel::None);
    auto radio = [&](TWinControl& parent, const char* name) {
        return dynamic_cast<HeadlessRadioButton*>(w.set.CreateRadioButton(parent, name));
    };
    HeadlessRadioButton* on = radio(*w.panel, "On");
    HeadlessRadioButton* off = radio(*w.panel, "Off");
    HeadlessRadioButton* elsewhere = radio(*other, "Elsewhere");
    // Checked first, so that a group wrongly spanning the whole form would clear it when the other
    // panel's buttons change.
    elsewhere->SetChecked(true);
    off->SetChecked(true);
    on->Click();
    EXPECT_TRUE(on->Checked());
    EXPECT_FALSE(off->Checked());
    EXPECT_TRUE(elsewhere->Checked());
}

TEST(HeadlessControls, AMessageBoxAnswersOnlyWithAButtonThatEndsIt) {
    HeadlessWidgetSet& set = HeadlessWidgets();
    set.Reset();
    const struct {
        std::uint8_t buttons;
        std::vector<int> answers;
        int expected;
    } cases[] = {
        {MsgButtons::YesNo, {MsgResult::No}, MsgResult::No},
        {MsgButtons::YesNo, {MsgResult::Cancel}, MsgResult::Yes},     // not on the box
        {MsgButtons::OkHelp, {MsgResult::HelpMarker}, MsgResult::Ok}, // Help ends no box
        {MsgButtons::RetryCancel, {}, MsgResult::Retry},
    };
    for (const auto& c : cases) {
        // Replaces the whole queue, so an answer one case didn't use can't reach the next. With no
        // usable answer the box returns its default: Yes, Ok or Retry here.
        set.Answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(ShowMessageBox(MsgKind::Question, c.buttons, 0, 0, "?"), c.expected)
            << int(c.buttons);
    }
    // One entry per call: the Help answer must not count as a second box.
    EXPECT_EQ(set.Boxes.size(), std::size(cases));
}

} // namespace
