// The Qt widget set's note for a form: a frameless one-line window of its own under the form's
// frame, so that it covers none of the form's controls, following the form as it moves.
#pragma once

#include <QLabel>

class QtNote final : public QLabel {
public:
    // The note of `form`, made on first use; it belongs to the form.
    static QtNote& Of(QWidget& form);
    // Shows `text` under the form while the form shows; an empty text takes the note down.
    void SetNote(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit QtNote(QWidget& form);
    void Place();
    void Follow();
    QWidget& FForm;
};
