// Icons drawn for this project (SVG resources), rendered for the picture buttons.
#pragma once

#include <QIcon>

// The icon ":/icons/<name>.svg" rendered at 24 and 48 pixels; an empty icon if it is missing.
QIcon ProjectIcon(const QString& name);
