// The Win32 widget set's controls as native windows: the form's window, what code-driven changes
// run, clicks, keys and scroll actions delivered through the windows, focus pairs, drop-down
// lists, the precise timer, the pause that holds input back, and the note under the form.
#include "tests/windows/win32/Operator.h"
#include "window/win32/Win32WidgetSet.h"

#include <commctrl.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace win32_operator;

namespace {

// Each test starts with a fresh form and one raised panel, already on screen and in front, and
// adds its controls to the panel. The tests hold controls as raw pointers and never delete them;
// the form is the only owning pointer kept here.
class Win32Controls : public testing::Test {
protected:
    // The wait at the end matters because later steps depend on focus, and some inject real input,
    // which goes to the foreground window. If the form isn't in front within five seconds, the
    // fatal assertion keeps the test body from running.
    void SetUp() override {
        form = Widgets().CreateForm("TestForm");
        form->SetClientSize(498, 313);
        panel = Widgets().CreatePanel(*form, "Panel", TPanel::Bevel::Raised);
        panel->SetBounds({0, 0, 249, 192});
        form->CentreOnScreen();
        form->Show();
        ASSERT_TRUE(RunUntil([&] { return ::GetForegroundWindow() == Handle(*form); },
                             std::chrono::seconds(5)));
    }
    void TearDown() override { form.reset(); }

    std::unique_ptr<TForm> form;
    // Not owned here, and null until SetUp has run. It must not be used after the form is reset.
    TPanel* panel = nullptr;
};

TEST_F(Win32Controls, TheFormIsAFixedWindowWhoseClientAreaIsItsSize) {
    HWND window = Handle(*form);
    RECT client{};
    ::GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The
    // frame and caption must therefore have been added around the 498 by 313 asked for, not taken
    // out of it.
    EXPECT_EQ(client.right, 498);
    EXPECT_EQ(client.bottom, 313);
    EXPECT_EQ(form->Bounds().width, 498);
    EXPECT_EQ(form->Bounds().height, 313);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU); // the close box stays

    // Centred on the work area.
    RECT work{}, frame{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(window, &frame);
    // Left plus right is twice the centre, which avoids halving an odd number. A limit of 2 on the
    // sums thus allows the centre to be one pixel off. For example, a window from 707 to 1212 on a
    // work area of 0 to 1920 gives 1919 against 1920.
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 2);
}

TEST_F(Win32Controls, TheCaptionRoundTripsJapaneseText) {
    const std::string caption = "Varnello for QLX3.0 V1.5 [ＩＤを選択してください]";
    form->SetCaption(caption);
    EXPECT_EQ(form->Caption(), caption);
    wchar_t text[128] = {};
    ::GetWindowTextW(Handle(*form), text, 128);
    // Reads the window itself, so a caption merely remembered by the form would not pass. The
    // escapes spell the UTF-16 units of the same text. A hex escape runs on while hex digits
    // follow, so take care with what is put directly after one.
    EXPECT_STREQ(text, L"Varnello for QLX3.0 V1.5 [\xFF29\xFF24\x3092\x9078\x629E\x3057\x3066"
                       L"\x304F\x3060\x3055\x3044]");
}

TEST_F(Win32Controls, ChangesByCodeRunTheHandlersAsTheControlsSay) {
    TScrollBar* bar = Widgets().CreateScrollBar(*panel, "Bar", 1, 127, 60);
    int changes = 0, scrolls = 0;
    bar->OnChange = [&] { ++changes; };
    bar->OnScroll = [&](int, int&) { ++scrolls; };
    bar->SetPosition(60);
    EXPECT_EQ(changes, 0); // no change, no handler
    bar->SetPosition(61);
    EXPECT_EQ(changes, 1);
    bar->SetPosition(500); // clamped
    EXPECT_EQ(bar->Position(), 127);
    // Going from 61 to the clamped 127 counts as one change, although the value asked for was 500.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(scrolls, 0); // code never scrolls
    EXPECT_EQ(::GetScrollPos(Handle(*bar), SB_CTL), 127);

    TCheckBox* box = Widgets().CreateCheckBox(*panel, "Box");
    int boxClicks = 0;
    box->OnClick = [&] { ++boxClicks; };
    box->SetChecked(true);
    box->SetChecked(true);
    // The second SetChecked(true) finds the box already checked and must not run the handler
    // again.
    EXPECT_EQ(boxClicks, 1);
    EXPECT_EQ(::SendMessageW(Handle(*box), BM_GETCHECK, 0, 0), BST_CHECKED);

    // Radio buttons of one panel exclude each other; the one unchecked reports first. Those of
    // another panel are left alone.
    TPanel* pair = Widgets().CreatePanel(*panel, "Pair", TPanel::Bevel::None);
    TPanel* other = Widgets().CreatePanel(*panel, "Other", TPanel::Bevel::None);
    TRadioButton* on = Widgets().CreateRadioButton(*pair, "On");
    TRadioButton* off = Widgets().CreateRadioButton(*pair, "Off");
    TRadioButton* elsewhere = Widgets().CreateRadioButton(*other, "Elsewhere");
    elsewhere->SetChecked(true);
    // Both starting choices are made before the handlers are attached, so only the switch to "On"
    // is recorded below.
    off->SetChecked(true);
    std::vector<std::string> order;
    // Each handler reads Checked() while it runs, so the recorded words also prove that the
    // button's state has already changed when its handler is called.
    on->OnClick = [&] { order.push_back(on->Checked() ? "on checked" : "on unchecked"); };
    off->OnClick = [&] { order.push_back(off->Checked() ? "off checked" : "off unchecked"); };
    on->SetChecked(true);
    EXPECT_EQ(order, (std::vector<std::string>{"off unchecked", "on checked"}));
    EXPECT_TRUE(elsewhere->Checked());

    TComboBox* list = Widgets().CreateComboBox(*panel, "List");
    int listEvents = 0;
    list->OnDropDown = [&] { ++listEvents; };
    list->OnCloseUp = [&] { ++listEvents; };
    for (const char* item : {"a", "b", "c"})
        list->AddItem(item);
    list->SetItemIndex(2);
    // Leaves time for a notification that arrives late, so that a drop-down or close-up event
    // caused by SetItemIndex would show in the count below.
    RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(list->Text(), "c");
    list->SetItemIndex(7); // no such entry: none chosen
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(listEvents, 0);
}

TEST_F(Win32Controls, ClicksAndKeysThroughTheWindowsReachTheHandlers) {
    TButton* button = Widgets().CreateButton(*panel, "Button");
    button->SetBounds({10, 10, 56, 21});
    TSpeedButton* flat = Widgets().CreateSpeedButton(*panel, "Flat");
    flat->SetBounds({10, 40, 38, 30});
    TEdit* edit = Widgets().CreateEdit(*panel, "Edit");
    edit->SetBounds({100, 10, 48, 20});
    int clicks = 0, flatClicks = 0, exits = 0;
    button->OnClick = [&] { ++clicks; };
    flat->OnClick = [&] { ++flatClicks; };
    edit->OnExit = [&] { ++exits; };
    std::vector<std::string> keys;
    edit->OnKeyDown = [&](int key, TShiftState) { keys.push_back("down " + std::to_string(key)); };
    edit->OnKeyPress = [&](int key) { keys.push_back("press " + std::to_string(key)); };

    Click(*button);
    ASSERT_TRUE(RunUntil([&] { return clicks == 1; }));

    // A flat button never takes the focus: the box keeps it, and is not left.
    edit->SetFocus();
    // This must hold before the flat button is clicked, or the checks that the box kept the focus
    // would prove nothing.
    ASSERT_TRUE(edit->Focused());
    Click(*flat);
    ASSERT_TRUE(RunUntil([&] { return flatClicks == 1; }));
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(form->ActiveControl(), static_cast<TControl*>(edit));

    // Enter: its key down, then its key press, and the box takes nothing.
    PostKey(Handle(*edit), VK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return keys.size() >= 2; }));
    // 13 is both the virtual key VK_RETURN and the carriage return character, so the two handlers
    // report the same number.
    EXPECT_EQ(keys, (std::vector<std::string>{"down 13", "press 13"}));
    EXPECT_EQ(edit->Text(), "");

    // A character key: key down, key press, then the box types it.
    keys.clear();
    PostKey(Handle(*edit), '7');
    // Waits for the text and not for the key reports, because the box types the digit only after
    // both handlers have run. Once the text is there, the list of keys is complete.
    ASSERT_TRUE(RunUntil([&] { return edit->Text() == "7"; }));
    EXPECT_EQ(keys, (std::vector<std::string>{"down 55", "press 55"}));
}

TEST_F(Win32Controls, EditBoxesReportEnterAndExitInPairs) {
    TEdit* first = Widgets().CreateEdit(*panel, "First");
    TEdit* second = Widgets().CreateEdit(*panel, "Second");
    std::vector<std::string> events;
    // The lambdas copy the edit pointer, since the loop variable is gone by the time they run, but
    // share the one list of events by reference.
    for (TEdit* edit : {first, second}) {
        edit->OnEnter = [&events, edit] { events.push_back("enter " + edit->Name()); };
        edit->OnExit = [&events, edit] { events.push_back("exit " + edit->Name()); };
    }
    first->SetFocus();
    second->SetFocus();
    first->SetFocus();
    // Three focus calls give five events: the first only enters, and each of the other two leaves
    // one box before entering the next.
    EXPECT_EQ(events, (std::vector<std::string>{"enter First", "exit First", "enter Second",
                                                "exit Second", "enter First"}));
    // Another window takes the focus for a while: the box is neither left nor entered again.
    events.clear();
    HWND away = ::CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr,
                                  nullptr, nullptr, nullptr);
    ::SetFocus(away);
    ::DestroyWindow(away);
    first->SetFocus();
    EXPECT_TRUE(events.empty());
}

TEST_F(Win32Controls, ScrollActionsMapToTheScrollCodes) {
    TScrollBar* bar = Widgets().CreateScrollBar(*panel, "Bar", 0, 100, 50);
    bar->SetBounds({10, 10, 200, 17});
    std::vector<std::pair<int, int>> seen;
    bool hold = false;
    // The position comes by reference: it arrives holding the proposed value, and what the handler
    // leaves in it is where the bar goes.
    bar->OnScroll = [&](int code, int& position) {
        seen.emplace_back(code, position);
        if (hold)
            position = bar->Position();
    };
    // The scroll code sent in the Windows message, the code the handler should see for it, and the
    // position it should be offered when the bar starts at 50.
    struct Case {
        int systemCode;
        int code;
        int proposed;
    };
    const Case cases[] = {
        {SB_LINELEFT, TScrollBar::LineDown, 49},
        {SB_LINERIGHT, TScrollBar::LineUp, 51},
        {SB_PAGELEFT, TScrollBar::PageDown, 49},
        {SB_PAGERIGHT, TScrollBar::PageUp, 51},
        {SB_LEFT, TScrollBar::Top, 0},
        {SB_RIGHT, TScrollBar::Bottom, 100},
        {SB_ENDSCROLL, TScrollBar::EndScroll, 50},
    };
    // A scroll bar control reports to its parent, so each message goes to the panel with the bar's
    // handle in its last parameter. Resetting to 50 keeps the cases independent, and clearing the
    // list afterwards leaves only what the message caused.
    for (const Case& c : cases) {
        bar->SetPosition(50);
        seen.clear();
        ::SendMessageW(Handle(*panel), WM_HSCROLL, MAKEWPARAM(c.systemCode, 0),
                       reinterpret_cast<LPARAM>(Handle(*bar)));
        ASSERT_EQ(seen.size(), 1u) << c.systemCode;
        EXPECT_EQ(seen[0], std::make_pair(c.code, c.proposed)) << c.systemCode;
        EXPECT_EQ(bar->Position(), c.proposed) << c.systemCode; // the end moves nothing
    }
    // The handler holds the bar by giving back where it is.
    hold = true;
    ::SendMessageW(Handle(*panel), WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0),
                   reinterpret_cast<LPARAM>(Handle(*bar)));
    // The last case left the bar at 50. SB_RIGHT proposes 100, the handler writes 50 back, and the
    // bar stays put.
    EXPECT_EQ(bar->Position(), 50);
    hold = false;

    // A real click on the left arrow: one step towards Min, then the end of the action.
    seen.clear();
    const int arrow = ::GetSystemMetrics(SM_CXHSCROLL);
    // Client coordinates in the middle of the left arrow. Both button messages are posted, not
    // sent, because a native scroll bar runs its own loop from the press until the release, and
    // the release must already be queued for that loop to find.
    const LPARAM at = MAKELPARAM(arrow / 2, 8);
    ::PostMessageW(Handle(*bar), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(Handle(*bar), WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(RunUntil([&] { return !seen.empty() && seen.back().first == 8; }));
    EXPECT_EQ(seen.front(), std::make_pair(int(TScrollBar::LineDown), 49));
    EXPECT_EQ(bar->Position(), 49);
}

TEST_F(Win32Controls, DropDownListsReportTheCloseUpAfterTheChoice) {
    TComboBox* list = Widgets().CreateComboBox(*panel, "List");
    list->SetBounds({10, 10, 120, 21});
    list->SetDropDownCount(5);
    for (const char* item : {"115200", "625000", "1250000"})
        list->AddItem(item);
    list->SetItemIndex(0);
    // The height of a native combo box window can include its drop-down list, so the five rows set
    // above must not leak into the 21 reported here.
    EXPECT_EQ(list->Bounds(), (TRect{10, 10, 120, 21})); // the closed box keeps its place
    std::vector<std::string> events;
    list->OnDropDown = [&] { events.push_back("drop down"); };
    // Reads the text at the moment of closing. A close-up that ran before the choice took effect
    // would record 115200, the entry chosen at the start.
    list->OnCloseUp = [&] { events.push_back("close up at " + list->Text()); };
    Choose(*list, 2);
    ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"drop down", "close up at 1250000"}));
}

TEST_F(Win32Controls, TheOpenListShowsTheHintOfTheEntryUnderTheMouse) {
    TComboBox* list = Widgets().CreateComboBox(*panel, "Ports");
    list->SetBounds({10, 10, 180, 21});
    list->AddItem("OFF");
    list->AddItem("COM3", "USB Serial Port (FTDI)");
    ::SendMessageW(Handle(*list), CB_SHOWDROPDOWN, TRUE, 0);
    auto* combo = dynamic_cast<Win32ComboBox*>(list);
    ASSERT_NE(combo->ListTooltip(), nullptr);
    COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetComboBoxInfo(Handle(*list), &info));
    // Sends a mouse move to the middle of the entry's row, then asks the tooltip for its current
    // text. The real cursor isn't moved. The buffer starts zeroed, so a tooltip without text gives
    // an empty string.
    const auto tipAt = [&](int item) {
        RECT row{};
        ::SendMessageW(info.hwndList, LB_GETITEMRECT, item, reinterpret_cast<LPARAM>(&row));
        ::SendMessageW(info.hwndList, WM_MOUSEMOVE, 0,
                       MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2));
        wchar_t text[128] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = info.hwndList;
        // The tooltip finds a tool by its window and id together, so both must match what the
        // combo box registered: the list's window handle in each.
        tool.uId = reinterpret_cast<UINT_PTR>(info.hwndList);
        tool.lpszText = text;
        ::SendMessageW(combo->ListTooltip(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
        return Utf8(text);
    };
    // The entry with a hint is tried first, so the next check also shows that an old hint is
    // cleared when the mouse moves to an entry without one.
    EXPECT_EQ(tipAt(1), "USB Serial Port (FTDI)");
    EXPECT_EQ(tipAt(0), ""); // an entry without a hint shows none
    ::SendMessageW(Handle(*list), CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(Win32Controls, ARightClickOnAPanelShowsItsMenuAndRunsTheChosenItem) {
    TPopupMenu* menu = Widgets().CreatePopupMenu(*form, "Menu");
    std::vector<std::string> chosen;
    for (const char* name : {"First", "Second"})
        menu->AddItem(name, name)->OnClick = [&chosen, name] { chosen.push_back(name); };
    panel->PopupMenu = menu;
    // The menu runs a loop of its own; the operator's keys reach it from a timer inside it.
    const auto alive = std::make_shared<int>(0);
    bool shown = false;
    // Must be scheduled before the WM_CONTEXTMENU below, since that call doesn't return until the
    // menu has closed. The class looked up inside is the system's own for menu windows.
    Widgets().CallLater(200, alive, [&] {
        shown = ::FindWindowW(L"#32768", nullptr) != nullptr;
        INPUT keys[6] = {};
        // Three keys make six events: i / 2 picks the key, and odd values of i release it. The
        // menu opens with nothing highlighted, so the first Down reaches "First", the second
        // "Second", and Enter chooses it.
        const WORD pressed[3] = {VK_DOWN, VK_DOWN, VK_RETURN};
        for (int i = 0; i < 6; ++i) {
            keys[i].type = INPUT_KEYBOARD;
            keys[i].ki.wVk = pressed[i / 2];
            keys[i].ki.dwFlags = i % 2 ? KEYEVENTF_KEYUP : 0;
        }
        ::SendInput(6, keys, sizeof(INPUT));
    });
    // WM_CONTEXTMENU carries screen coordinates, so the point inside the panel is converted first.
    POINT at{20, 20};
    ::ClientToScreen(Handle(*panel), &at);
    ::SendMessageW(Handle(*panel), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle(*panel)),
                   MAKELPARAM(at.x, at.y));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(RunUntil([&] { return !chosen.empty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Second"}));
}

TEST_F(Win32Controls, APreciseTimerKeepsItsIntervalOnAverage) {
    for (const int interval : {10, 100}) {
        TTimer* timer = Widgets().CreateTimer(*form, "Precise");
        timer->SetInterval(interval);
        timer->SetPrecise(true);
        std::vector<std::chrono::steady_clock::time_point> ticks;
        timer->OnTimer = [&] { ticks.push_back(std::chrono::steady_clock::now()); };
        timer->Start();
        if (!dynamic_cast<Win32Timer*>(timer)->HighResolution())
            std::printf("note: no high-resolution waitable timer here, a plain one ticks\n");
        // Eleven ticks enclose ten intervals, which is why the mean below divides by 10. Time
        // before the first tick is left out.
        ASSERT_TRUE(RunUntil([&] { return ticks.size() >= 11; }, std::chrono::seconds(10)));
        timer->Stop();
        const double mean =
            std::chrono::duration<double, std::milli>(ticks[10] - ticks[0]).count() / 10.0;
        // Allows 20 percent either way: 8 to 12 ms for the short interval, 80 to 120 ms for the
        // long one.
        EXPECT_NEAR(mean, interval, interval * 0.2) << "interval " << interval << " ms";
        // Stopped, it ticks no more.
        const std::size_t count = ticks.size();
        RunFor(std::chrono::milliseconds(3 * interval));
        EXPECT_EQ(ticks.size(), count);
    }
}

TEST_F(Win32Controls, APauseHoldsTheOperatorsInputBackButRunsTimers) {
    TButton* button = Widgets().CreateButton(*panel, "Button");
    button->SetBounds({10, 10, 56, 21});
    // The -1 tells a callback that never ran from one that ran and saw no clicks.
    int clicks = 0, clicksDuringPause = -1, laterCalls = 0;
    button->OnClick = [&] { ++clicks; };
    auto alive = std::make_shared<int>(0);
    Widgets().CallLater(100, alive, [&] {
        ++laterCalls;
        clicksDuringPause = clicks;
    });
    auto gone = std::make_shared<int>(0);
    // Due before the other call and well inside the 300 ms pause, so only the loss of its owner
    // can keep it from running. The total of 1 below relies on that.
    Widgets().CallLater(50, gone, [&] { ++laterCalls; });
    gone.reset(); // its owner is gone: it never runs
    InputClick(Handle(*button));
    Widgets().Pause(300);
    EXPECT_EQ(laterCalls, 1);
    EXPECT_EQ(clicksDuringPause, 0);
    EXPECT_EQ(clicks, 0);
    // The click was held back, not dropped: it arrives once input is handled again.
    ASSERT_TRUE(RunUntil([&] { return clicks == 1; }));
}

TEST_F(Win32Controls, TheNoteStaysBelowTheFormAndFollowsIt) {
    Win32WidgetSet& set = Win32Widgets();
    set.ShowNote(*form, "COM3: the port is in use by another program");
    HWND note = set.NoteWindow(*form);
    ASSERT_NE(note, nullptr);
    RECT frame{}, below{};
    ::GetWindowRect(Handle(*form), &frame);
    ::GetWindowRect(note, &below);
    EXPECT_TRUE(::IsWindowVisible(note));
    // A rectangle's bottom edge is exclusive, so equal values mean the note touches the form
    // without overlapping it.
    EXPECT_EQ(below.top, frame.bottom); // outside the window: it covers none of its controls
    EXPECT_EQ(below.left, frame.left);
    EXPECT_EQ(::GetWindow(note, GW_OWNER), Handle(*form));
    // Being owned already keeps the note above the form; topmost would also put it over other
    // programs' windows.
    EXPECT_FALSE(::GetWindowLongW(note, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(::GetForegroundWindow(), note); // it takes no activation

    ::SetWindowPos(Handle(*form), nullptr, frame.left + 30, frame.top + 20, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
    ::GetWindowRect(note, &below);
    // The frame still holds the rectangle from before the move, hence the added 20 here and 30 for
    // the left edge.
    EXPECT_EQ(below.top, frame.bottom + 20);
    EXPECT_EQ(below.left, frame.left + 30);

    ::ShowWindow(Handle(*form), SW_HIDE);
    EXPECT_FALSE(::IsWindowVisible(note));
    form->Show();
    // Showing the form brings the note back without another ShowNote, so its text has to survive
    // the hiding.
    EXPECT_TRUE(::IsWindowVisible(note));
    set.ShowNote(*form, "");
    EXPECT_FALSE(::IsWindowVisible(note));
    EXPECT_EQ(set.Note(*form), "");
}

} // namespace
