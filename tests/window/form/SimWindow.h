// Test fixture: the real main window with its port open to the real varnello-sim program on a
// pseudo-terminal, named COM77 through the window's port register. What the simulated servo
// received is read back from its frame log.
#pragma once

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/QtForm.h"
#include "tests/support/SimProcess.h"
#include "window/form/Varnello15_u.h"

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

inline QString Caption(const QString& tag) {
    return QStringLiteral("Varnello for QLX3.0 V1.5 [%1]").arg(tag);
}

inline QByteArray AsBytes(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

struct SimWindow {
    SimProcess sim;
    IsolatedEnvironment env;
    TForm1 form;

    explicit SimWindow(std::vector<std::string> simArgs)
        : sim(std::move(simArgs)),
          env(QStringLiteral("COM77=") + QString::fromStdString(sim.LinkPath())),
          form({"varnello"}, TForm1::StartUp::Run, env.Get()) {}

    // Shows the window, makes it active (edit boxes get their enter and leave events only
    // then) and opens COM77. False, with a message, when that did not work.
    bool Start(QString* why) {
        if (!sim.IsReady()) {
            *why = QString::fromStdString("varnello-sim did not start: " + sim.Errors());
            return false;
        }
        Q(form)->show();
        Q(form)->activateWindow();
        if (!QTest::qWaitForWindowActive(Q(form))) {
            *why = QStringLiteral("the window did not become active");
            return false;
        }
        Q(form.CommPort)->setCurrentIndex(Q(form.CommPort)->findText(QStringLiteral("COM77")));
        form.CommPortCloseUp();
        if (Q(form)->windowTitle() != Caption(QStringLiteral("COM77 OK"))) {
            *why = QStringLiteral("COM77 did not open: ") + Q(form)->windowTitle();
            return false;
        }
        return true;
    }

    void ChooseId(int id) { Q(form.IdNumber)->setCurrentIndex(id + 1); }
    void ChooseRate(int rate) {
        Q(form.CommRate)->setCurrentIndex(Q(form.CommRate)->findText(QString::number(rate)));
    }

    // The log lines of one kind: "pc" (frames the servo took in), "dev" (its answers), "noise".
    std::vector<SimProcess::LogLine> Lines(const std::string& kind) const {
        std::vector<SimProcess::LogLine> lines;
        for (auto& line : sim.LogLines())
            if (line.kind == kind)
                lines.push_back(std::move(line));
        return lines;
    }
    // The frames the servo took in whose first byte is `first` and second byte `second` (any
    // second byte when it is negative).
    std::vector<QByteArray> Frames(std::uint8_t first, int second = -1) const {
        std::vector<QByteArray> frames;
        for (const auto& line : Lines("pc"))
            if (!line.bytes.empty() && line.bytes[0] == first &&
                (second < 0 || (line.bytes.size() > 1 && line.bytes[1] == second)))
                frames.push_back(AsBytes(line.bytes));
        return frames;
    }
    // Everything the PC put on the line: frames and noise.
    std::size_t SentLineCount() const { return Lines("pc").size() + Lines("noise").size(); }
};

// Starts a SimWindow and chooses the servo's ID; a failure to start fails the test.
#define START_SIM_WINDOW(w, id)                                                                    \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2((w).Start(&why), qPrintable(why));                                                \
        (w).ChooseId(id);                                                                          \
    } while (false)

// The 58 nibbles of a memory write frame (0xC0|id, 0x00, nibbles...).
inline QByteArray WrittenImage(const QByteArray& frame) {
    return frame.size() == 60 ? frame.mid(2) : QByteArray();
}

// The position a position frame (0x80|id, hi, lo) carries.
inline int FramePosition(const QByteArray& frame) {
    return frame.size() == 3
               ? static_cast<unsigned char>(frame[1]) * 128 + static_cast<unsigned char>(frame[2])
               : -1;
}

// Types text into a box as the keyboard does, after giving it the focus.
inline void TypeInto(QWidget* box, const QString& text) {
    box->setFocus(Qt::MouseFocusReason);
    static_cast<QLineEdit*>(box)->selectAll();
    QTest::keyClicks(box, text);
}
inline void TypeInto(TEdit* box, const QString& text) {
    TypeInto(Q(box), text);
}
