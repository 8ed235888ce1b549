// Test helper: the Qt window behind a TForm1, for the tests that drive the window through Qt.
#pragma once

#include "window/form/Varnello15_u.h"
#include "window/qt/QtWidgetSet.h"

inline QWidget* Q(TForm1& form) {
    return Q(form.Window);
}
