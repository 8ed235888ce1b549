// TForm1: free mode, in which the 100 ms timer polls the device's position.
#include "app/Varnello15_u.h"

void TForm1::FreeClick() {
    // Free mode needs a device to poll: without an ID the box unticks itself, and that second
    // change shows the prompt once more.
    if (!IdSelected())
        SetChecked(Free, false);
    if (Free->isChecked())
        Tch->start();
    else
        Tch->stop();
}
