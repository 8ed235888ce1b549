#include "window/dialogs/PlainMessage.h"

#include "window/controls/ApplicationTitle.h"
#include "window/controls/WidgetSet.h"

void ShowPlainMessage(const std::string& text) {
    Widgets().ShowPlainMessage(ApplicationTitle(), text);
}
