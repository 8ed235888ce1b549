// The application object: a QApplication that turns an exception escaping any event handler into
// the general error report instead of ending the program.
#pragma once

#include <QApplication>

class VarnelloApplication : public QApplication {
public:
    VarnelloApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
