// The Japanese proportional Gothic face that every window of the program is drawn in.
#pragma once

#include <QFont>

// "MS PGothic" where installed, else IPAPGothic (Debian fonts-ipafont-gothic), else Noto Sans CJK
// JP; always 12 pixels, so the fixed layouts keep their measures on every desktop.
QFont WindowFont();
