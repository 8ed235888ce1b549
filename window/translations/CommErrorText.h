// The serial component's failure texts in the window's language. The component says what failed
// in Japanese; the English window shows the same text in English.
#pragma once

#include <string>

// `message` translated when it is one of the component's texts; any other text as it is. UTF-8.
std::string CommErrorText(const std::string& message);
