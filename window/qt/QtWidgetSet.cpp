// The Qt widget set.
#include "window/qt/QtWidgetSet.h"

#include "window/qt/QtDialogs.h"
#include "window/qt/QtEventHost.h"
#include "window/qt/QtFileDialog.h"
#include "window/qt/QtNote.h"
#include "window/qt/QtPlotWindow.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {
QWidget& Parent(TWinControl& parent) {
    return *WidgetOf(parent);
}
QWidget& Owner(TForm& owner) {
    return *Q(&owner);
}
} // namespace

WidgetSet& Widgets() {
    static QtWidgetSet set;
    return set;
}

std::unique_ptr<TForm> QtWidgetSet::CreateForm(const std::string& name) {
    return std::make_unique<QtForm>(name);
}

TPanel* QtWidgetSet::CreatePanel(TWinControl& parent, const std::string& name,
                                 TPanel::Bevel bevel) {
    return new QtPanel(&Parent(parent), name, bevel);
}

TLabel* QtWidgetSet::CreateLabel(TWinControl& parent, const std::string& name) {
    return new QtLabel(&Parent(parent), name);
}

TEdit* QtWidgetSet::CreateEdit(TWinControl& parent, const std::string& name) {
    return new QtEdit(&Parent(parent), name);
}

TScrollBar* QtWidgetSet::CreateScrollBar(TWinControl& parent, const std::string& name, int min,
                                         int max, int position) {
    return new QtScrollBar(&Parent(parent), name, min, max, position);
}

TComboBox* QtWidgetSet::CreateComboBox(TWinControl& parent, const std::string& name) {
    return new QtComboBox(&Parent(parent), name);
}

TButton* QtWidgetSet::CreateButton(TWinControl& parent, const std::string& name) {
    return new QtButton(&Parent(parent), name);
}

TSpeedButton* QtWidgetSet::CreateSpeedButton(TWinControl& parent, const std::string& name) {
    return new QtSpeedButton(&Parent(parent), name);
}

TCheckBox* QtWidgetSet::CreateCheckBox(TWinControl& parent, const std::string& name) {
    return new QtCheckBox(&Parent(parent), name);
}

TRadioButton* QtWidgetSet::CreateRadioButton(TWinControl& parent, const std::string& name) {
    return new QtRadioButton(&Parent(parent), name);
}

TTimer* QtWidgetSet::CreateTimer(TForm& owner, const std::string& name) {
    return new QtTimer(&Owner(owner), name);
}

TPopupMenu* QtWidgetSet::CreatePopupMenu(TForm& owner, const std::string& name) {
    return new QtPopupMenu(&Owner(owner), name);
}

TFileDialog* QtWidgetSet::CreateFileDialog(TForm& owner, const std::string& name, bool save) {
    return new QtFileDialog(&Owner(owner), name,
                            save ? TFileDialog::Kind::Save : TFileDialog::Kind::Open);
}

TPlotWindow* QtWidgetSet::CreatePlotWindow(TForm& owner, const PositionHistory& history) {
    return new QtPlotWindow(history, &Owner(owner));
}

varnello::EventHost& QtWidgetSet::Host() {
    static QtEventHost host;
    return host;
}

void QtWidgetSet::ProcessMessages() {
    QCoreApplication::processEvents();
}

void QtWidgetSet::Pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void QtWidgetSet::CallLater(int milliseconds, std::weak_ptr<void> alive,
                            std::function<void()> call) {
    QTimer::singleShot(milliseconds, QCoreApplication::instance(),
                       [alive = std::move(alive), call = std::move(call)] {
                           if (!alive.expired())
                               call();
                       });
}

void QtWidgetSet::ShowNote(TForm& form, const std::string& text) {
    QtNote::Of(Owner(form)).SetNote(ToQt(text));
}

int QtWidgetSet::ShowMessageBox(const MessageBoxDescription& box) {
    return QtShowMessageBox(box);
}

void QtWidgetSet::ShowPlainMessage(const std::string& caption, const std::string& text) {
    QtShowPlainMessage(caption, text);
}

int QtWidgetSet::ShowWriteRefusal() {
    return QtShowWriteRefusal();
}

void QtWidgetSet::ShowErrorReport(const std::string& caption, const std::string& text) {
    QtShowErrorReport(caption, text);
}

QtPlotWindow* Q(TPlotWindow* plot) {
    return dynamic_cast<QtPlotWindow*>(plot);
}

QObject* Q(TFileDialog* dialog) {
    return dynamic_cast<QObject*>(dialog);
}
