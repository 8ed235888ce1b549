// Test helper: plays the operator against a modal window that the code under test opens and
// runs with exec(), one step per poll, and takes the window down at a deadline so that a
// failing test ends instead of hanging in the nested event loop.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <utility>

class ModalDriver : public QObject {
public:
    // Called with the modal window on each poll once it is up; returns true while it still
    // has steps to take, false after its last step.
    using Step = std::function<bool(QWidget*)>;

    explicit ModalDriver(Step step, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : step_(std::move(step)), deadline_(patience) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }

    // The window the steps were taken on; null if none came up or it has been destroyed.
    QWidget* window() const { return window_; }
    // True if the deadline passed: no window came up, or it was still up after the last step.
    bool timedOut() const { return timedOut_; }

private:
    void poll() {
        if (!seen_) {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible()) {
                window_ = modal;
                seen_ = true;
            } else {
                if (deadline_.hasExpired()) {
                    timedOut_ = true;
                    timer_.stop();
                }
                return;
            }
        }
        if (!window_ || !window_->isVisible()) {
            timer_.stop();
            return;
        }
        if (stepping_) {
            stepping_ = step_(window_);
            return;
        }
        if (deadline_.hasExpired()) {
            timedOut_ = true;
            window_->hide(); // ends exec() whatever the window does with close or done
            timer_.stop();
        }
    }

    Step step_;
    QDeadlineTimer deadline_;
    QTimer timer_;
    QPointer<QWidget> window_;
    bool seen_ = false;
    bool stepping_ = true;
    bool timedOut_ = false;
};
