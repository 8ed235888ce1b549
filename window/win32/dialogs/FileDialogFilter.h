// The file dialog's filter in the common dialogs' form, and the extension a name gets under it.
#pragma once

#include <string>

// "text|patterns|text|patterns" as the NUL-separated list, ended by a second NUL, that
// lpstrFilter takes (UTF-16); empty for no filter. A text without patterns after it is no
// filter (a trailing "|"); an empty text shows its patterns, since an empty string would end the
// list there; empty patterns match every file.
std::wstring CommonDialogFilter(const std::string& filter);

// How many filters CommonDialogFilter makes of `filter`.
int FilterCount(const std::string& filter);

// `name` with the extension of filter `index` (from 1) appended when it has none, as the common
// dialogs' default extension does: the first pattern's "*.ext", unless that has a wildcard in its
// extension. "abc" under "*.VXR" is "abc.VXR"; "abc.txt", "abc." and anything under "*.*" stay.
std::string WithDefaultExtension(const std::string& name, const std::string& filter, int index);
