// The Qt widget set's note for a form.
#include "window/qt/QtNote.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {
const QString kName = QStringLiteral("FormNote");
} // namespace

QtNote& QtNote::Of(QWidget& form) {
    if (auto* note = form.findChild<QtNote*>(kName, Qt::FindDirectChildrenOnly))
        return *note;
    return *new QtNote(form);
}

QtNote::QtNote(QWidget& form)
    : QLabel(&form, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      FForm(form) {
    setObjectName(kName);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMargin(3);
    // The colours of a tooltip: it reads as a remark about the window, not as part of it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    form.installEventFilter(this);
}

void QtNote::SetNote(const QString& text) {
    setText(text);
    Follow();
}

void QtNote::Follow() {
    if (text().isEmpty() || !FForm.isVisible()) {
        hide();
        return;
    }
    Place();
    show();
}

void QtNote::Place() {
    const QRect frame = FForm.frameGeometry();
    const QSize size(std::max(sizeHint().width(), frame.width()), sizeHint().height());
    QPoint at(frame.left(), frame.bottom() + 1);
    if (const QScreen* screen = FForm.screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + size.height() - 1 > room.bottom())
            at.setY(frame.top() - size.height());
        at.setX(std::clamp(at.x(), room.left(),
                           std::max(room.left(), room.right() + 1 - size.width())));
    }
    setGeometry(QRect(at, size));
}

bool QtNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FForm) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                Place();
            break;
        case QEvent::Show:
            Follow();
            // The window manager may put its frame round the form only after it shows.
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    Place();
            });
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}
