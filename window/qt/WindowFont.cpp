// The window font: one family list, so dialogs and the main window never drift apart.
#include "window/qt/WindowFont.h"

#include <QStringList>

QFont WindowFont() {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                 QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    return font;
}
