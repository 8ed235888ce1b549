// The Qt widget set: the window Linux users have. Its controls are Qt widgets (QtControls.h);
// it waits in Qt's event loop and shows Qt's boxes. A program that links it gets it from
// Widgets(). Tests reach the widget behind a control through Q().
#pragma once

#include "window/controls/WidgetSet.h"
#include "window/qt/QtControls.h"

class QtPlotWindow;
class QtFileDialog;

class QtWidgetSet final : public WidgetSet {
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

    varnello::EventHost& Host() override;
    void ProcessMessages() override;
    void Pause(int milliseconds) override;
    void CallLater(int milliseconds, std::weak_ptr<void> alive,
                   std::function<void()> call) override;

    void ShowNote(TForm& form, const std::string& text) override;

    int ShowMessageBox(const MessageBoxDescription& box) override;
    void ShowPlainMessage(const std::string& caption, const std::string& text) override;
    int ShowWriteRefusal() override;
    void ShowErrorReport(const std::string& caption, const std::string& text) override;
};

// The widget behind a control of this set.
inline QWidget* Q(TControl* control) {
    return control ? WidgetOf(*control) : nullptr;
}
inline QWidget* Q(TForm* form) {
    return dynamic_cast<QWidget*>(static_cast<TControl*>(form));
}
inline QLineEdit* Q(TEdit* edit) {
    return dynamic_cast<QLineEdit*>(edit);
}
inline QScrollBar* Q(TScrollBar* bar) {
    return dynamic_cast<QScrollBar*>(bar);
}
inline QComboBox* Q(TComboBox* list) {
    return dynamic_cast<QComboBox*>(list);
}
inline QPushButton* Q(TButton* button) {
    return dynamic_cast<QPushButton*>(button);
}
inline QToolButton* Q(TSpeedButton* button) {
    return dynamic_cast<QToolButton*>(button);
}
inline QCheckBox* Q(TCheckBox* box) {
    return dynamic_cast<QCheckBox*>(box);
}
inline QRadioButton* Q(TRadioButton* button) {
    return dynamic_cast<QRadioButton*>(button);
}
inline QFrame* Q(TPanel* panel) {
    return dynamic_cast<QFrame*>(panel);
}
inline QLabel* Q(TLabel* label) {
    return dynamic_cast<QLabel*>(label);
}
inline QTimer* Q(TTimer* timer) {
    return dynamic_cast<QTimer*>(timer);
}
inline QMenu* Q(TPopupMenu* menu) {
    return dynamic_cast<QMenu*>(menu);
}
inline QAction* Q(TMenuItem* item) {
    return dynamic_cast<QAction*>(item);
}
QtPlotWindow* Q(TPlotWindow* plot);
QObject* Q(TFileDialog* dialog);
