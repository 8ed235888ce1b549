// The application title: the name that captions the plain message dialogs and the general error
// report. It is kept apart from the main window's caption, which is always the status line.
#pragma once

#include <QString>
#include <QStringList>

// "090521" when the first command-line argument is "-V" in either case, else the base title.
// `arguments` is the whole command line, program name first, as QCoreApplication gives it.
QString ApplicationTitleFromArguments(const QStringList& arguments);

// The title chosen at start-up. It is deliberately not Qt's application display name: Qt would
// append that name to every window title, and the caption must be exactly the status text.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
