// TForm1: the port list, the choice of a port and the remembered choice.
//
// The system's register of serial ports and the settings file are not wired in yet, so these
// steps take the outcomes of a machine whose register cannot be read: the list stays empty,
// nothing is selected, and applying the selection reports port 1 as NG.
#include "app/StatusLine.h"
#include "app/Varnello15_u.h"

namespace {
// The serial component's port number before any port was ever set.
constexpr int kInitialPortNo = 1;
} // namespace

void TForm1::ListCommPorts() {
    // An unreadable register leaves the list, and its selection, as they were.
}

void TForm1::CommPortDropDown() {
    ListCommPorts();
}

void TForm1::CommPortCloseUp() {
    SetChecked(Free, false); // stops the position poll before the port changes
    if (CommPort->currentIndex() == 0) {
        SetStatus(QStringLiteral("COM OFF"));
        return;
    }
    // Without a serial port to open, any other selection fails and is reported with the port
    // number the component holds.
    SetStatus(QStringLiteral("COM%1 NG").arg(kInitialPortNo));
}

void TForm1::LoadPortSetting() {
    // No settings file yet reads as index 0, "OFF"; on an empty list that selects nothing.
    CommPort->setCurrentIndex(0);
}

void TForm1::SavePortSetting() {
    // Nothing is stored until the settings file exists; closing must never fail on it.
}
