// The device operations of the window, end to end: the real window, its port open to the real
// varnello-sim program, and what the simulated servo received read back from its frame log.
#include "tests/support/EventLoopWait.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtImage.h"
#include "tests/window/form/SimWindow.h"
#include "varnello/simulated/SimulatedServo.h"
#include "window/dialogs/keikoku_u.h"

#include <QLabel>
#include <QMessageBox>
#include <QTest>

using namespace varnello;

namespace {

#define START(w)                                                                                   \
    do {                                                                                           \
        QString why;                                                                               \
        QVERIFY2((w).Start(&why), qPrintable(why));                                                \
    } while (false)

// The image the servo sent in its last answer to a memory read.
QByteArray LastReadImage(const SimWindow& w, std::uint8_t readByte) {
    QByteArray image;
    for (const auto& line : w.Lines("dev"))
        if (line.bytes.size() == 60 && line.bytes[0] == readByte && line.bytes[1] == 0)
            image = AsBytes(line.bytes).mid(2);
    return image;
}

// Closes the next modal window once it is up, noting its caption, text and class.
struct ModalSeen {
    QString title;
    QString text;
    QString className;
    QString captionBehind; // the main window's caption while the modal window is up
};
ModalDriver CloseNextModal(ModalSeen& seen, QWidget* main) {
    return ModalDriver([&seen, main](QWidget* window) {
        seen.title = window->windowTitle();
        seen.className = QString::fromLatin1(window->metaObject()->className());
        seen.captionBehind = main->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(window))
            seen.text = box->text();
        window->close();
        return false;
    });
}

} // namespace

class DeviceOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void readThenProgramWritesTheEditorAndKeepsTheRest();
    void programCommitsTypingFirst();
    void programRefusesAnImageWithGuardsOutOfRange();
    void detectionFindsIdAndRateAndReadsEverything();
    void detectionOfASlaveShowsTheMessageAfterTheCaption();
    void readOfASlaveSkipsTheLiveValues();
    void idWrite();
    void idWriteWithAWrongAnswerResetsTheIdList();
    void rateWriteReachesTheDeviceAtItsPresentRate();
    void versionRead();
    void versionReadFailureEmptiesTheBox();
    void offsetStepsTypingAndLeaving();
    void offsetStepDisablesTheWindowDuringTheExchange();
    void failuresShowTheirTexts_data();
    void failuresShowTheirTexts();
    void anOffsetStepLeavesTheTypingAlone();
    void withoutAnIdNothingIsSent();
    void aClickDuringAnExchangeIsHeldBackUntilItEnds();
    void aPortChoiceDuringAnExchangeWaitsForIt();
};

void DeviceOperationsTest::readThenProgramWritesTheEditorAndKeepsTheRest() {
    SimWindow w({"--id", "5"});
    START(w);
    w.ChooseId(5);
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>READ OK"));

    // The servo's start image, decoded into the editor (the defaults differ in most fields).
    const ParameterSet read = w.form.ControlValues();
    QCOMPARE(read.punch, 3);
    QCOMPARE(read.damping, 40);
    QCOMPARE(read.protection, 100);
    QCOMPARE(read.temperature, 80);
    QCOMPARE(read.current, 120);
    QCOMPARE(read.speed, 100);
    QCOMPARE(read.forwardLimit, 11500);
    QCOMPARE(read.reverseLimit, 3500);
    QCOMPARE(read.offset, 220);
    QCOMPARE(Q(w.form.PUNCH_E)->text(), QStringLiteral("3"));
    QCOMPARE(Q(w.form.OFFSET_E)->text(), QStringLiteral("220"));
    QCOMPARE(Q(w.form.Move)->value(), SimulatedServo::kStartPosition / 10);
    QCOMPARE(Q(w.form.Stretch)->value(), read.stretch);
    QCOMPARE(Q(w.form.Speed)->value(), read.speed);
    QCOMPARE(w.Frames(0xA5, 0x00).size(), std::size_t(1));
    QCOMPARE(w.Frames(0x85).size(), std::size_t(1));

    // Edit every kind of control, then write.
    w.form.PUNCH->SetPosition(9);
    w.form.DUMP->SetPosition(200);
    w.form.TMP->SetPosition(70);
    w.form.STR1->SetPosition(33);
    w.form.UPLIM->SetPosition(11000);
    SetChecked(w.form.RCV_ON, true);
    SetChecked(w.form.SLAVE_ON, true);
    w.form.OFFSET_E->Tag = 240; // only the offset handlers write the offset
    const QByteArray before = LastReadImage(w, 0xA5);
    QCOMPARE(before.size(), kImageSize);

    QTest::mouseClick(Q(w.form.PROGRAM_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>WRITE OK"));
    const auto writes = w.Frames(0xC5, 0x00);
    QCOMPARE(writes.size(), std::size_t(1));
    const QByteArray written = WrittenImage(writes.back());

    // The write is the fresh read with the editor's fields put in: everything else, the
    // uninterpreted nibbles and the offset among them, goes back as the servo sent it.
    const QByteArray fresh = LastReadImage(w, 0xA5);
    QByteArray expected = fresh;
    ControlsToImage(w.form.ControlValues(), expected);
    QCOMPARE(written.toHex(), expected.toHex());
    for (int p : {0, 1, 2, 3, 4, 5, 24, 25, 26, 27, 32, 33, 54, 55, 56, 57})
        QCOMPARE(written[p], fresh[p]);
    QCOMPARE(ImageByte(written, image_pos::kOffset), 220);

    // The servo's memory now holds the editor's values: reading it back after the editor was
    // reset gives them again.
    const ParameterSet programmed = w.form.ControlValues();
    w.form.SetDefaults();
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>READ OK"));
    ParameterSet again = w.form.ControlValues();
    QCOMPARE(again.offset, 220);
    again.offset = programmed.offset;
    QVERIFY(again == programmed);
}

void DeviceOperationsTest::programCommitsTypingFirst() {
    SimWindow w({"--id", "2"});
    START(w);
    w.ChooseId(2);
    // A value still being typed: PROGRAM's flat button takes no focus, so the handler commits
    // the box itself, clamped.
    TypeInto(w.form.DBAND_E, QStringLiteral("9"));
    QCOMPARE(Q(w.form.DBAND)->value(), 2);
    QTest::mouseClick(Q(w.form.PROGRAM_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>WRITE OK"));
    QCOMPARE(Q(w.form.DBAND)->value(), 5);
    QCOMPARE(Q(w.form.DBAND_E)->text(), QStringLiteral("5"));
    const auto writes = w.Frames(0xC2, 0x00);
    QCOMPARE(writes.size(), std::size_t(1));
    QCOMPARE(ImageByte(WrittenImage(writes[0]), 8), 5);
}

void DeviceOperationsTest::programRefusesAnImageWithGuardsOutOfRange() {
    SimWindow w({"--id", "1", "--fault", "bad-guards"});
    START(w);
    w.ChooseId(1);
    ModalSeen seen;
    ModalDriver driver = CloseNextModal(seen, Q(w.form));
    QTest::mouseClick(Q(w.form.PROGRAM_BTN), Qt::LeftButton);
    QVERIFY(!driver.timedOut());
    QCOMPARE(seen.className, QStringLiteral("TTitleForm"));
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>WRITE NG"));
    QCOMPARE(w.Frames(0xA1, 0x00).size(), std::size_t(1));
    QVERIFY(w.Frames(0xC1).empty());
}

void DeviceOperationsTest::detectionFindsIdAndRateAndReadsEverything() {
    SimWindow w({"--id", "12", "--rate", "625000", "--servo-version", "23"});
    START(w);
    Q(w.form.IdNumber)->setCurrentIndex(0);
    w.form.IdNumber->OnCloseUp();
    QCOMPARE(Q(w.form)->windowTitle(), Caption("ID>READ OK"));
    QCOMPARE(Q(w.form.CommRate)->currentText(), QStringLiteral("625000"));
    QCOMPARE(Q(w.form.IdNumber)->currentText(), QStringLiteral("12"));
    QCOMPARE(Q(w.form.VER_E)->text(), QStringLiteral("23"));
    QCOMPARE(Q(w.form.PUNCH)->value(), 3);
    QCOMPARE(Q(w.form.TMP_E)->text(), QStringLiteral("80"));
    QCOMPARE(Q(w.form.Move)->value(), SimulatedServo::kStartPosition / 10);
    QCOMPARE(Q(w.form.Move_E)->text(), QString::number(SimulatedServo::kStartPosition));
    // The servo answered only at its own rate, and everything after the ID read carried ID 12.
    for (const auto& line : w.Lines("pc"))
        QCOMPARE(line.rate, 625000u);
    QCOMPARE(w.Frames(0xAC, 0x00).size(), std::size_t(1));
    QCOMPARE(w.Frames(0x8C).size(), std::size_t(1));
    QCOMPARE(w.Frames(0xAC, 0x01).size(), std::size_t(1));
    QCOMPARE(w.Frames(0xAC, 0x02).size(), std::size_t(1));

    // Choosing an ID, not "what number", sends nothing.
    const std::size_t sent = w.SentLineCount();
    w.ChooseId(3);
    w.form.IdNumber->OnCloseUp();
    QCOMPARE(w.SentLineCount(), sent);
}

void DeviceOperationsTest::detectionOfASlaveShowsTheMessageAfterTheCaption() {
    SimWindow w({"--id", "2", "--slave"});
    START(w);
    Q(w.form.IdNumber)->setCurrentIndex(0);
    ModalSeen seen;
    ModalDriver driver = CloseNextModal(seen, Q(w.form));
    w.form.IdNumber->OnCloseUp();
    QVERIFY(!driver.timedOut());
    QCOMPARE(seen.captionBehind, Caption("ID>READ OK"));
    QCOMPARE(
        seen.text,
        QStringLiteral("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
    QCOMPARE(seen.title, QStringLiteral("Varnello for QLX3.0 V1.5"));
    QVERIFY(Q(w.form.SLAVE_ON)->isChecked());
    QVERIFY(w.Frames(0x82).empty());
}

void DeviceOperationsTest::readOfASlaveSkipsTheLiveValues() {
    SimWindow w({"--id", "2", "--slave"});
    START(w);
    w.ChooseId(2);
    ModalSeen seen;
    ModalDriver driver(
        [&](QWidget* window) {
            seen.className = QString::fromLatin1(window->metaObject()->className());
            window->close();
            return false;
        },
        std::chrono::milliseconds(300));
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>READ OK"));
    QVERIFY(Q(w.form.SLAVE_ON)->isChecked());
    QVERIFY(w.Frames(0x82).empty());
    QVERIFY(w.Frames(0xA2, 0x01).empty());
    QVERIFY(w.Frames(0xA2, 0x02).empty());
    QVERIFY(RunEventsUntil([&] { return driver.timedOut(); }, 2000));
    QVERIFY(seen.className.isEmpty()); // no message box
}

void DeviceOperationsTest::idWrite() {
    SimWindow w({"--id", "3"});
    START(w);
    w.ChooseId(7);
    QTest::mouseClick(Q(w.form.WRID_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("ID>WRITE OK"));
    QCOMPARE(w.Frames(0xE7).size(), std::size_t(1));
    QCOMPARE(w.Frames(0xE7)[0].toHex(' '), QByteArray("e7 01 01 01"));
    QCOMPARE(Q(w.form.IdNumber)->currentText(), QStringLiteral("7"));
    // The servo answers to its new ID.
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ OK"));
}

void DeviceOperationsTest::idWriteWithAWrongAnswerResetsTheIdList() {
    SimWindow w({"--id", "3", "--fault", "wrong-id-answer"});
    START(w);
    w.ChooseId(9);
    QTest::mouseClick(Q(w.form.WRID_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("ID>WRITE NG"));
    QCOMPARE(Q(w.form.IdNumber)->currentIndex(), 0);
    // A selection by code starts no detection: nothing more was sent.
    QTest::qWait(50);
    QCOMPARE(w.Lines("pc").size(), std::size_t(1));
}

void DeviceOperationsTest::rateWriteReachesTheDeviceAtItsPresentRate() {
    SimWindow w({"--id", "4", "--rate", "115200"});
    START(w);
    w.ChooseId(0);
    w.ChooseRate(625000);
    QTest::mouseClick(Q(w.form.RATE_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("RATE>WRITE OK"));
    QCOMPARE(Q(w.form.CommRate)->currentText(), QStringLiteral("625000"));
    QCOMPARE(Q(w.form.IdNumber)->currentText(), QStringLiteral("4"));
    const auto writes = w.Frames(0xC4, 0x00);
    QCOMPARE(writes.size(), std::size_t(1));
    QCOMPARE(ImageByte(WrittenImage(writes[0]), image_pos::kRateCode), 1);
    for (const auto& line : w.Lines("pc"))
        QCOMPARE(line.rate, 115200u); // found, read and written at its present rate

    // Later operations reach it at the chosen rate.
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ OK"));
    QCOMPARE(w.Lines("pc").back().rate, 625000u);
}

void DeviceOperationsTest::versionRead() {
    SimWindow w({"--id", "6", "--servo-version", "31"});
    START(w);
    w.ChooseId(6);
    Q(w.form.Free)->setChecked(true);
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ OK"));
    QCOMPARE(Q(w.form.VER_E)->text(), QStringLiteral("31"));
    QVERIFY(Q(w.form.Free)->isChecked()); // free mode goes on
    Q(w.form.Free)->setChecked(false);
}

void DeviceOperationsTest::versionReadFailureEmptiesTheBox() {
    SimWindow w({"--id", "6", "--fault", "short-reply"});
    START(w);
    w.ChooseId(6);
    Q(w.form.VER_E)->setText(QStringLiteral("18"));
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ NG"));
    QCOMPARE(Q(w.form.VER_E)->text(), QString());
}

void DeviceOperationsTest::offsetStepsTypingAndLeaving() {
    SimWindow w({"--id", "8"});
    START(w);
    w.ChooseId(8);
    const auto lastOffsetWritten = [&] {
        const auto writes = w.Frames(0xC8, 0x00);
        return writes.empty() ? -1 : ImageByte(WrittenImage(writes.back()), image_pos::kOffset);
    };

    // A typed 300 is written as 250.
    TypeInto(w.form.OFFSET_E, QStringLiteral("300"));
    QTest::keyClick(Q(w.form.OFFSET_E), Qt::Key_Return);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("OK"));
    QCOMPARE(lastOffsetWritten(), 250);
    QCOMPARE(Q(w.form.OFFSET_E)->text(), QStringLiteral("250"));
    QCOMPARE(w.form.OFFSET_E->Tag, 250);

    // At 250, ＞ writes 250 again.
    QTest::mouseClick(Q(w.form.OFFSET_INC), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("OFFSET>WRITE OK"));
    QCOMPARE(lastOffsetWritten(), 250);
    QCOMPARE(w.Frames(0xC8, 0x00).size(), std::size_t(2));

    // "abc" writes the held value; ＜ steps down by one.
    TypeInto(w.form.OFFSET_E, QStringLiteral("abc"));
    QTest::keyClick(Q(w.form.OFFSET_E), Qt::Key_Return);
    QCOMPARE(lastOffsetWritten(), 250);
    QTest::mouseClick(Q(w.form.OFFSET_DEC), Qt::LeftButton);
    QCOMPARE(lastOffsetWritten(), 249);
    QCOMPARE(Q(w.form.OFFSET_E)->text(), QStringLiteral("249"));

    // At 190, ＜ writes 190.
    TypeInto(w.form.OFFSET_E, QStringLiteral("100"));
    QTest::keyClick(Q(w.form.OFFSET_E), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(lastOffsetWritten(), 190);
    QTest::mouseClick(Q(w.form.OFFSET_DEC), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("OFFSET>WRITE OK"));
    QCOMPARE(lastOffsetWritten(), 190);

    // A typed value that is not committed with Enter is dropped when the box is left.
    const std::size_t writes = w.Frames(0xC8, 0x00).size();
    TypeInto(w.form.OFFSET_E, QStringLiteral("230"));
    Q(w.form.STR1_E)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(Q(w.form.OFFSET_E)->text(), QStringLiteral("190"));
    QCOMPARE(w.form.OFFSET_E->Tag, 190);
    QCOMPARE(w.Frames(0xC8, 0x00).size(), writes);
}

void DeviceOperationsTest::offsetStepDisablesTheWindowDuringTheExchange() {
    SimWindow w({"--id", "8", "--fault", "silent"});
    START(w);
    w.ChooseId(8);
    // Whether the window took input while the exchange waited for its reply.
    QList<bool> enabledDuringExchange;
    connect(Q(w.form), &QWidget::windowTitleChanged, Q(w.form), [&](const QString& title) {
        if (title == Caption("com"))
            enabledDuringExchange << Q(w.form)->isEnabled();
    });
    QTest::mouseClick(Q(w.form.OFFSET_INC), Qt::LeftButton);
    QCOMPARE(enabledDuringExchange, QList<bool>{false});
    QCOMPARE(Q(w.form)->windowTitle(), Caption("OFFSET>WRITE NG"));
    QVERIFY(Q(w.form)->isEnabled());
    QCOMPARE(w.form.OFFSET_E->Tag, 220); // the read failed, so the value did not step
}

void DeviceOperationsTest::failuresShowTheirTexts_data() {
    QTest::addColumn<QStringList>("sim");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("caption");
    const QStringList silent = {"--fault", "silent"};
    const QString base = QStringLiteral("Varnello for QLX3.0 V1.5");
    QTest::newRow("READ, no answer") << silent << "READ" << Caption("QLX>READ NG");
    QTest::newRow("READ, live values lost")
        << QStringList{"--hang-up-after", "1"} << "READ" << Caption("QLX>READ NG");
    QTest::newRow("PROGRAM, no answer") << silent << "PROGRAM" << Caption("QLX>WRITE NG");
    QTest::newRow("PROGRAM, write lost")
        << QStringList{"--hang-up-after", "1"} << "PROGRAM" << Caption("QLX>WRITE NG");
    QTest::newRow("ID WRITE, no answer") << silent << "WRID" << Caption("ID>WRITE NG");
    QTest::newRow("RATE WRITE, no device") << silent << "RATE" << base;
    QTest::newRow("RATE WRITE, read lost")
        << QStringList{"--hang-up-after", "1"} << "RATE" << Caption("RATE>WRITE NG");
    QTest::newRow("RATE WRITE, write lost")
        << QStringList{"--hang-up-after", "2"} << "RATE" << Caption("RATE>WRITE NG");
    QTest::newRow("detection, no device") << silent << "DETECT" << Caption("ID>READ NG");
    QTest::newRow("typed offset, no answer") << silent << "OFFSET_E" << Caption("NG");
    QTest::newRow("typed offset, write lost")
        << QStringList{"--hang-up-after", "1"} << "OFFSET_E" << Caption("NG");
    // Every answer's last byte arrives with its top bit set: the memory read is no image and the
    // position no position, so nothing is taken from them and nothing is written.
    const QStringList garbled = {"--fault", "garbled-answer"};
    QTest::newRow("READ, garbled") << garbled << "READ" << Caption("QLX>READ NG");
    QTest::newRow("PROGRAM, garbled") << garbled << "PROGRAM" << Caption("QLX>WRITE NG");
    QTest::newRow("RATE WRITE, garbled") << garbled << "RATE" << Caption("RATE>WRITE NG");
    QTest::newRow("detection, garbled") << garbled << "DETECT" << Caption("ID>READ NG");
    QTest::newRow("typed offset, garbled") << garbled << "OFFSET_E" << Caption("NG");
}

void DeviceOperationsTest::failuresShowTheirTexts() {
    QFETCH(QStringList, sim);
    QFETCH(QString, operation);
    QFETCH(QString, caption);
    std::vector<std::string> args = {"--id", "4"};
    for (const QString& arg : sim)
        args.push_back(arg.toStdString());
    SimWindow w(args);
    START(w);
    w.ChooseId(4);
    const int punch = Q(w.form.PUNCH)->value();
    const int move = Q(w.form.Move)->value();
    if (operation == QLatin1String("READ"))
        QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    else if (operation == QLatin1String("PROGRAM"))
        QTest::mouseClick(Q(w.form.PROGRAM_BTN), Qt::LeftButton);
    else if (operation == QLatin1String("WRID"))
        QTest::mouseClick(Q(w.form.WRID_BTN), Qt::LeftButton);
    else if (operation == QLatin1String("RATE"))
        QTest::mouseClick(Q(w.form.RATE_BTN), Qt::LeftButton);
    else if (operation == QLatin1String("DETECT")) {
        Q(w.form.IdNumber)->setCurrentIndex(0);
        w.form.IdNumber->OnCloseUp();
    } else {
        TypeInto(w.form.OFFSET_E, QStringLiteral("200"));
        QTest::keyClick(Q(w.form.OFFSET_E), Qt::Key_Return);
        // A failed write keeps the value and the text as they were before the Enter.
        QCOMPARE(w.form.OFFSET_E->Tag, 220);
    }
    QCOMPARE(Q(w.form)->windowTitle(), caption);
    if (QTest::currentDataTag() == QLatin1String("READ, live values lost"))
        QCOMPARE(Q(w.form.PUNCH)->value(), 3); // what was read before the failure stays
    if (sim.contains(QStringLiteral("garbled-answer"))) {
        QCOMPARE(Q(w.form.PUNCH)->value(), punch);
        QCOMPARE(Q(w.form.Move)->value(), move);
        QVERIFY(w.Frames(0xC4, 0x00).empty());
    }
}

void DeviceOperationsTest::anOffsetStepLeavesTheTypingAlone() {
    SimWindow w({"--id", "8"});
    START(w);
    w.ChooseId(8);
    // A value being typed elsewhere is neither committed nor lost by the step: the window only
    // shuts out input while it works, and the box has the focus again afterwards.
    TypeInto(w.form.STR1_E, QStringLiteral("9"));
    QTest::mouseClick(Q(w.form.OFFSET_INC), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("OFFSET>WRITE OK"));
    QCOMPARE(Q(w.form.STR1)->value(), 60);
    QCOMPARE(Q(w.form.STR1_E)->text(), QStringLiteral("9"));
    QCOMPARE(QApplication::focusWidget(), Q(w.form.STR1_E));
    QTest::keyClick(Q(w.form.STR1_E), Qt::Key_Return);
    QCOMPARE(Q(w.form.STR1)->value(), 9);
}

void DeviceOperationsTest::withoutAnIdNothingIsSent() {
    SimWindow w({"--id", "1"});
    START(w);
    Q(w.form.IdNumber)->setCurrentIndex(0);
    const QString prompt = Caption("ＩＤを選択してください");
    const auto expectPrompt = [&](const char* what) {
        QVERIFY2(Q(w.form)->windowTitle() == prompt, what);
        w.form.SetBareTitle();
    };
    QTest::mouseClick(Q(w.form.WRID_BTN), Qt::LeftButton);
    expectPrompt("ID WRITE");
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    expectPrompt("READ");
    QTest::mouseClick(Q(w.form.PROGRAM_BTN), Qt::LeftButton);
    expectPrompt("PROGRAM");
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    expectPrompt("VER READ");
    QTest::mouseClick(Q(w.form.OFFSET_INC), Qt::LeftButton);
    expectPrompt("offset ＞");
    QTest::mouseClick(Q(w.form.OFFSET_DEC), Qt::LeftButton);
    expectPrompt("offset ＜");
    TypeInto(w.form.OFFSET_E, QStringLiteral("2"));
    expectPrompt("a character in the offset box");
    QTest::keyClick(Q(w.form.OFFSET_E), Qt::Key_Return);
    expectPrompt("Enter in the offset box");
    for (TEdit* box : {w.form.Move_E, w.form.AGL_E, w.form.Stretch_E, w.form.Speed_E}) {
        TypeInto(box, QStringLiteral("100"));
        QTest::keyClick(Q(box), Qt::Key_Return);
        expectPrompt(box->Name().c_str());
    }
    const int move = Q(w.form.Move)->value();
    Q(w.form.Move)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    expectPrompt("a Move arrow");
    QCOMPARE(Q(w.form.Move)->value(), move); // the bar holds
    Q(w.form.Free)->setChecked(true);
    expectPrompt("FREE");
    QVERIFY(!Q(w.form.Free)->isChecked());
    QVERIFY(!Q(w.form.Tch)->isActive());
    QTest::qWait(50);
    QCOMPARE(w.SentLineCount(), std::size_t(0));
}

void DeviceOperationsTest::aClickDuringAnExchangeIsHeldBackUntilItEnds() {
    SimWindow w({"--id", "3"});
    START(w);
    w.ChooseId(3);
    // While READ's first exchange waits for its reply, 33 is typed into the live stretch box
    // with Enter, and VER READ is clicked.
    bool clicked = false;
    connect(Q(w.form), &QWidget::windowTitleChanged, Q(w.form), [&](const QString& title) {
        if (title == Caption("com") && !std::exchange(clicked, true))
            QTimer::singleShot(0, Q(w.form), [&] {
                TypeInto(w.form.Stretch_E, QStringLiteral("33"));
                QTest::keyClick(Q(w.form.Stretch_E), Qt::Key_Return);
                Q(w.form.VER_BTN)->click();
            });
    });
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    QVERIFY(clicked);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>READ OK"));
    QVERIFY(RunEventsUntil([&] { return Q(w.form)->windowTitle() == Caption("VER>READ OK"); }));
    // READ's four exchanges, then the stretch write with what was typed (READ had set the bar
    // meanwhile), then VER READ's memory read, each answered in turn.
    std::vector<QByteArray> frames;
    for (const auto& line : w.Lines("pc"))
        frames.push_back(AsBytes(line.bytes).left(3).toHex(' '));
    const std::vector<QByteArray> expected = {"a3 00", "83 00 00", "a3 01",
                                              "a3 02", "c3 01 21", "a3 00"};
    QCOMPARE(frames, expected);
    QCOMPARE(w.Lines("dev").size(), std::size_t(6));
    QCOMPARE(Q(w.form.Stretch)->value(), 33);
}

void DeviceOperationsTest::aPortChoiceDuringAnExchangeWaitsForIt() {
    SimWindow w({"--id", "3"});
    START(w);
    w.ChooseId(3);
    // The port list closes on the same port while READ's first exchange waits: the port is not
    // closed under the read; it is reopened once READ is done.
    bool chosen = false;
    connect(Q(w.form), &QWidget::windowTitleChanged, Q(w.form), [&](const QString& title) {
        if (title == Caption("com") && !std::exchange(chosen, true))
            QTimer::singleShot(0, Q(w.form), [&] { w.form.CommPort->OnCloseUp(); });
    });
    QTest::mouseClick(Q(w.form.READ_BTN), Qt::LeftButton);
    QVERIFY(chosen);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("QLX>READ OK"));
    QVERIFY(RunEventsUntil([&] { return Q(w.form)->windowTitle() == Caption("COM77 OK"); }));
    QCOMPARE(w.Lines("dev").size(), std::size_t(4));
    // The reopened port works.
    QTest::mouseClick(Q(w.form.VER_BTN), Qt::LeftButton);
    QCOMPARE(Q(w.form)->windowTitle(), Caption("VER>READ OK"));
}

QTEST_MAIN(DeviceOperationsTest)
#include "device_operations_test.moc"
