// The status line: the main window's caption, which carries every outcome the program reports.
#pragma once

#include <QString>

// The caption at rest and the first part of every status text.
inline const QString kBaseTitle = QStringLiteral("Varnello for QLX3.0 V1.5");

// A whole status text: the base title, a blank and the tag in brackets. The caption always holds
// such a text or the bare base title; nothing appends to it or parses it.
inline QString StatusText(const QString& tag) {
    return kBaseTitle + QStringLiteral(" [") + tag + QLatin1Char(']');
}
