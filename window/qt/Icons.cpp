// Renders the SVG icons with QSvgRenderer, so the program needs no SVG icon-engine plugin.
#include "window/qt/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QIcon ProjectIcon(const QString& name) {
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    for (int size : {24, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
