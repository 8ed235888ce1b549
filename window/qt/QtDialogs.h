// The Qt widget set's modal boxes, as the widget set hands them to the form.
#pragma once

#include <string>

struct MessageBoxDescription;

int QtShowMessageBox(const MessageBoxDescription& description);
void QtShowPlainMessage(const std::string& caption, const std::string& text);
void QtShowErrorReport(const std::string& caption, const std::string& text);
// The write-refusal warning (TitleForm.h).
int QtShowWriteRefusal();
