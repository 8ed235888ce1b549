// The application title switch and its holder.
#include "window/form/ApplicationTitle.h"

#include "window/form/StatusLine.h"

namespace {
QString& Holder() {
    static QString title = kBaseTitle;
    return title;
}

// Upper case for ASCII letters only, so that no locale folds other characters into "-V".
QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}
} // namespace

QString ApplicationTitleFromArguments(const QStringList& arguments) {
    if (arguments.size() >= 2 && AsciiUpper(arguments.at(1)) == QLatin1String("-V"))
        return QStringLiteral("090521");
    return kBaseTitle;
}

QString ApplicationTitle() {
    return Holder();
}

void SetApplicationTitle(const QString& title) {
    Holder() = title;
}
