// The headless widget set: the form with no window system, for tests that drive it fast and on
// every system. Its loop is the plain poll loop of the programs without a window; its modal boxes
// are recorded and answered at once, as the test says. A program that links it instead of a
// toolkit's set gets it from Widgets().
#pragma once

#include "varnello/platform/PollEventHost.h"
#include "window/controls/WidgetSet.h"
#include "window/dialogs/MessageDialog_u.h"
#include "window/headless/HeadlessControls.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class HeadlessWidgetSet final : public WidgetSet {
public:
    std::unique_ptr<TForm> CreateForm(const std::string& name) override;
    TPanel* CreatePanel(TWinControl& parent, const std::string& name, TPanel::Bevel bevel) override;
    TLabel* CreateLabel(TWinControl& parent, const std::string& name) override;
    TEdit* CreateEdit(TWinControl& parent, const std::string& name) override;
    TScrollBar* CreateScrollBar(TWinControl& parent, const std::string& name, int min, int max,
                                int position) override;
    TComboBox* CreateComboBox(TWinControl& parent, const std::string& name) override;
    TButton* CreateButton(TWinControl& parent, const std::string& name) override;
    TSpeedButton* CreateSpeedButton(TWinControl& parent, const std::string& name) override;
    TCheckBox* CreateCheckBox(TWinControl& parent, const std::string& name) override;
    TRadioButton* CreateRadioButton(TWinControl& parent, const std::string& name) override;
    TTimer* CreateTimer(TForm& owner, const std::string& name) override;
    TPopupMenu* CreatePopupMenu(TForm& owner, const std::string& name) override;
    TFileDialog* CreateFileDialog(TForm& owner, const std::string& name, bool save) override;
    TPlotWindow* CreatePlotWindow(TForm& owner, const PositionHistory& history) override;

    varnello::EventHost& Host() override { return FHost; }
    void ProcessMessages() override;
    void Pause(int milliseconds) override;
    void CallLater(int milliseconds, std::weak_ptr<void> alive,
                   std::function<void()> call) override;

    void ShowNote(TForm& form, const std::string& text) override;

    int ShowMessageBox(const MessageBoxDescription& box) override;
    void ShowPlainMessage(const std::string& caption, const std::string& text) override;
    int ShowWriteRefusal() override;
    void ShowErrorReport(const std::string& caption, const std::string& text) override;

    // ---- For tests
    // Runs the loop (timers, later calls, the serial component's notifications) until
    // `condition` holds or `limit` has passed; whether it held.
    bool RunUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(5));
    void RunFor(std::chrono::milliseconds time);

    // A modal box as it was shown: which kind ("message", "plain", "write refusal", "error
    // report"), its caption and its text.
    struct Box {
        std::string kind;
        std::string caption;
        std::string text;
    };
    std::vector<Box> Boxes;
    // The MsgResult codes the next message boxes answer with; when none is left, or the box
    // has no such button, the first button that ends a box.
    std::deque<int> Answers;
    // The note a form shows under its window, empty when none is up.
    std::string ShownNote;

    // The loop this set runs on.
    varnello::PollEventHost& Loop() { return FHost; }
    // Forgets the boxes, answers and note of an earlier test.
    void Reset();

    // The operator's input: at once, or once a pause that holds input back has ended.
    void Input(std::function<void()> input);

private:
    varnello::PollEventHost FHost;
    int FPausing = 0;
    std::vector<std::function<void()>> FHeldInput;
};

HeadlessWidgetSet& HeadlessWidgets();
