// The toolkit's plain message box: the text, one OK button, the application title as caption.
#pragma once

#include <QString>

// Shows the box application-modal and returns when the operator has closed it.
void ShowPlainMessage(const QString& text);
