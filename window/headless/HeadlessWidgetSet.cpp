// The headless widget set.
#include "window/headless/HeadlessWidgetSet.h"

#include "window/controls/FileDialog.h"
#include "window/dialogs/keikoku_u.h"
#include "window/plot/PlotWindow.h"

#include <algorithm>
#include <utility>

namespace {

// A parent is either the form itself or a panel, which is asked for its form. The casts are to
// references, so any other kind of control throws std::bad_cast instead of giving a null form.
HeadlessForm& FormOf(TWinControl& control) {
    if (auto* form = dynamic_cast<HeadlessForm*>(&control))
        return *form;
    return *dynamic_cast<HeadlessControl<TPanel>&>(control).Form();
}

HeadlessForm& FormOf(TForm& form) {
    return dynamic_cast<HeadlessForm&>(form);
}

// A control of the form `parent` belongs to, owned by that form.
template <class Made, class... More>
Made* Make(TWinControl& parent, const std::string& name, More&&... more) {
    // The new control belongs to the form even when `parent` is a panel, so it lives as long as
    // the form does and callers must not delete the pointer they get back.
    HeadlessForm& form = FormOf(parent);
    return form.Own(std::make_unique<Made>(&form, name, std::forward<More>(more)...));
}

// No operator to ask: a dialog without a Chooser is cancelled.
class HeadlessFileDialog final : public TFileDialog {
public:
    HeadlessFileDialog(const std::string& name, bool save)
        : TFileDialog(save ? Kind::Save : Kind::Open, name) {}

protected:
    std::optional<Choice> ShowDialog() override { return std::nullopt; }
};

class HeadlessPlotWindow final : public TPlotWindow {
public:
    explicit HeadlessPlotWindow(const PositionHistory& history) : TPlotWindow(history) {}
    void Show() override { FVisible = true; }
    void Close() override { FVisible = false; }
    bool Visible() const override { return FVisible; }
    void Refresh() override {}
    void ShowOutcome(const std::string& text) override { FOutcome = text; }
    std::string Outcome() const override { return FOutcome; }
    // Reports through the outcome line and returns false, as a failed export does: "a.png" gives
    // "a.png: no picture without a window system". No file is touched.
    bool ExportPng(const std::string& path) override {
        ShowOutcome(path + ": no picture without a window system");
        return false;
    }

private:
    bool FVisible = false;
    std::string FOutcome;
};

} // namespace

// The set is built on the first call and shared by the whole process, so boxes, unused answers and
// the note carry over from one test to the next until Reset.
HeadlessWidgetSet& HeadlessWidgets() {
    static HeadlessWidgetSet set;
    return set;
}

// The same object that HeadlessWidgets() gives, so what the program shows through the interface
// can be read by a test in Boxes and ShownNote.
WidgetSet& Widgets() {
    return HeadlessWidgets();
}

std::unique_ptr<TForm> HeadlessWidgetSet::CreateForm(const std::string& name) {
    return std::make_unique<HeadlessForm>(name);
}

TPanel* HeadlessWidgetSet::CreatePanel(TWinControl& parent, const std::string& name,
                                       TPanel::Bevel /*bevel*/) {
    return Make<HeadlessPanel>(parent, name);
}

TLabel* HeadlessWidgetSet::CreateLabel(TWinControl& parent, const std::string& name) {
    return Make<HeadlessLabel>(parent, name);
}

TEdit* HeadlessWidgetSet::CreateEdit(TWinControl& parent, const std::string& name) {
    return Make<HeadlessEdit>(parent, name);
}

TScrollBar* HeadlessWidgetSet::CreateScrollBar(TWinControl& parent, const std::string& name,
                                               int min, int max, int position) {
    return Make<HeadlessScrollBar>(parent, name, min, max, position);
}

TComboBox* HeadlessWidgetSet::CreateComboBox(TWinControl& parent, const std::string& name) {
    return Make<HeadlessComboBox>(parent, name);
}

TButton* HeadlessWidgetSet::CreateButton(TWinControl& parent, const std::string& name) {
    return Make<HeadlessButton>(parent, name);
}

TSpeedButton* HeadlessWidgetSet::CreateSpeedButton(TWinControl& parent, const std::string& name) {
    return Make<HeadlessSpeedButton>(parent, name);
}

TCheckBox* HeadlessWidgetSet::CreateCheckBox(TWinControl& parent, const std::string& name) {
    return Make<HeadlessCheckBox>(parent, name);
}

// The button is handed its parent as well as its form, and is also listed in the form's Radios.
// That list is per form, not per panel, so it mixes the buttons of different parents. Its pointers
// own nothing; the form does.
TRadioButton* HeadlessWidgetSet::CreateRadioButton(TWinControl& parent, const std::string& name) {
    HeadlessRadioButton* button = Make<HeadlessRadioButton>(parent, name, &parent);
    FormOf(parent).Radios.push_back(button);
    return button;
}

// Unlike the controls, this goes straight to the form's Own: Make would pass a form and a name,
// which the timer's constructor is not given.
TTimer* HeadlessWidgetSet::CreateTimer(TForm& owner, const std::string& /*name*/) {
    return FormOf(owner).Own(std::make_unique<HeadlessTimer>());
}

TPopupMenu* HeadlessWidgetSet::CreatePopupMenu(TForm& owner, const std::string& /*name*/) {
    return FormOf(owner).Own(std::make_unique<HeadlessPopupMenu>());
}

TFileDialog* HeadlessWidgetSet::CreateFileDialog(TForm& owner, const std::string& name, bool save) {
    return FormOf(owner).Own(std::make_unique<HeadlessFileDialog>(name, save));
}

// The window keeps a reference to `history`, not a copy, and the form owns the window, so the
// history has to outlive the form.
TPlotWindow* HeadlessWidgetSet::CreatePlotWindow(TForm& owner, const PositionHistory& history) {
    return FormOf(owner).Own(std::make_unique<HeadlessPlotWindow>(history));
}

// The deadline is the present moment, so the loop is not asked to wait for anything due later.
void HeadlessWidgetSet::ProcessMessages() {
    FHost.RunUntil(varnello::EventHost::Clock::now());
}

// The loop keeps running during a pause, so a callback may start another pause inside this one.
// FPausing counts the depth: with two nested, the inner one ends at 1 and leaves the input held,
// and the outer one ends at 0 and releases it.
void HeadlessWidgetSet::Pause(int milliseconds) {
    ++FPausing;
    FHost.RunUntil(varnello::EventHost::Clock::now() + std::chrono::milliseconds(milliseconds));
    if (--FPausing > 0 || FHeldInput.empty())
        return;
    // The input held back reaches the program from its loop, once the pause is over.
    for (std::function<void()>& input : std::exchange(FHeldInput, {}))
        FHost.After(std::chrono::milliseconds(0), std::move(input));
}

void HeadlessWidgetSet::Input(std::function<void()> input) {
    // Something the loop runs during a pause can bring input here. Calling it at once would run
    // its handler in the middle of the code that is waiting, so it is queued in order of arrival.
    if (FPausing > 0)
        FHeldInput.push_back(std::move(input));
    else
        input();
}

// Clears only what a test reads or sets. Calls already scheduled on the loop and input held by a
// pause stay as they are.
void HeadlessWidgetSet::Reset() {
    Boxes.clear();
    Answers.clear();
    ShownNote.clear();
}

// Whether the owner still lives is checked when the call falls due, not when it is scheduled, and
// the weak pointer does not prolong its life. An empty `alive` counts as expired, so such a call
// never runs.
void HeadlessWidgetSet::CallLater(int milliseconds, std::weak_ptr<void> alive,
                                  std::function<void()> call) {
    FHost.After(std::chrono::milliseconds(milliseconds),
                [alive = std::move(alive), call = std::move(call)] {
                    if (!alive.expired())
                        call();
                });
}

// There is one note for the whole set, whichever form shows it; a new text replaces the old one.
void HeadlessWidgetSet::ShowNote(TForm& /*form*/, const std::string& text) {
    ShownNote = text;
}

int HeadlessWidgetSet::ShowMessageBox(const MessageBoxDescription& box) {
    Boxes.push_back({"message", box.caption, box.message});
    // A code ends the box only if the box offers it; HelpMarker never does, even when it is among
    // the buttons.
    const auto ends = [&box](int code) {
        return code != MsgResult::HelpMarker &&
               std::find(box.buttons.begin(), box.buttons.end(), code) != box.buttons.end();
    };
    // An answer is used up even when the box cannot take it. Say two boxes offer 6 and 7, neither
    // being HelpMarker, and Answers holds 2, 7: the first box drops 2 and returns 6, the second
    // returns 7.
    if (!Answers.empty()) {
        const int answer = Answers.front();
        Answers.pop_front();
        if (ends(answer))
            return answer;
    }
    const auto first = std::find_if(box.buttons.begin(), box.buttons.end(), ends);
    // A box with no button that ends it returns 0.
    return first == box.buttons.end() ? 0 : *first;
}

void HeadlessWidgetSet::ShowPlainMessage(const std::string& caption, const std::string& text) {
    Boxes.push_back({"plain", caption, text});
}

int HeadlessWidgetSet::ShowWriteRefusal() {
    const WriteRefusalDialog dialog = DescribeWriteRefusal();
    std::string text;
    // The break goes in front of a line once there is text before it, so "A" and "B" become "A\nB"
    // with no break at the end.
    for (const WriteRefusalDialog::Line& line : dialog.lines)
        text += (text.empty() ? "" : "\n") + line.text;
    Boxes.push_back({"write refusal", dialog.caption, text});
    // The result is fixed; Answers is neither read nor used up here.
    return 1;
}

void HeadlessWidgetSet::ShowErrorReport(const std::string& caption, const std::string& text) {
    Boxes.push_back({"error report", caption, text});
}

bool HeadlessWidgetSet::RunUntil(const std::function<bool()>& condition,
                                 std::chrono::milliseconds limit) {
    const auto deadline = varnello::EventHost::Clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds returns without
    // running the loop, and one that comes true in the last slice still counts. A limit of 12 ms
    // runs in slices of about 5, 5 and 2 ms.
    while (!condition()) {
        if (varnello::EventHost::Clock::now() >= deadline)
            return false;
        // Short slices, so that a condition a notification makes true is seen soon after.
        FHost.RunUntil(
            std::min(deadline, varnello::EventHost::Clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
}

// Does not count as a pause: unless one is under way, input arriving meanwhile runs at once.
void HeadlessWidgetSet::RunFor(std::chrono::milliseconds time) {
    FHost.RunUntil(varnello::EventHost::Clock::now() + time);
}
