// What the control classes do the same on every widget set.
#include "window/controls/Controls.h"

#include "window/controls/ErrorReport.h"
#include "window/translations/AsciiCase.h"

#include <algorithm>

void TScrollBar::SetPosition(int position) {
    PlacePosition(std::clamp(position, Min(), std::max(Min(), Max())));
    RethrowPendingHandlerError();
}

std::string TComboBox::Text() const {
    const int index = ItemIndex();
    return index >= 0 && index < Count() ? Item(index) : std::string();
}

int TComboBox::IndexOf(const std::string& text) const {
    const std::string wanted = AsciiLower(text);
    for (int i = 0; i < Count(); ++i)
        if (AsciiLower(Item(i)) == wanted)
            return i;
    return -1;
}

void TCheckControl::SetChecked(bool checked) {
    PlaceChecked(checked);
    RethrowPendingHandlerError();
}
