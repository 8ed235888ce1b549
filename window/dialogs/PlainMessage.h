// The toolkit's plain message box: the text, one OK button, the application title as caption.
#pragma once

#include <string>

// Shows the box application-modal and returns when the operator has closed it.
void ShowPlainMessage(const std::string& text);
