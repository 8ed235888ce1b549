// The Qt widget set's open and save dialogs: Qt's own file dialog with the checks it does not
// make itself, made before it accepts a name, about the name that will be written.
#pragma once

#include "window/controls/FileDialog.h"

#include <QObject>

class QWidget;

class QtFileDialog final : public QObject, public TFileDialog {
public:
    QtFileDialog(QWidget* owner, const std::string& name, Kind kind);

protected:
    std::optional<Choice> ShowDialog() override;

private:
    QWidget* FOwner;
};
