// Interleaving stress at a size CTest runs in seconds: the window driven at random while its
// exchanges wait for a slow varnello-sim servo (bench/InterleavingStress.h says what is checked).
#include "bench/InterleavingStress.h"
#include "tests/support/SimProcess.h"

#include <QTest>

class InterleavingTest : public QObject {
    Q_OBJECT
private slots:
    void everyRuleHolds_data();
    void everyRuleHolds();
};

void InterleavingTest::everyRuleHolds_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<QString>("answerDelay");
    QTest::newRow("seed 1, 2 ms answers") << 1u << "2";
    QTest::newRow("seed 7, 6 ms answers") << 7u << "6";
}

void InterleavingTest::everyRuleHolds() {
    QFETCH(unsigned, seed);
    QFETCH(QString, answerDelay);
    SimProcess sim({"--id", "1", "--answer-delay", answerDelay.toStdString()});
    QVERIFY2(sim.IsReady(), sim.Errors().c_str());
    const InterleavingFigures f =
        RunInterleaving(QString::fromStdString(sim.LinkPath()), sim.LogPath(), seed, 300);
    f.Print(stdout);
    const auto problems = f.Problems();
    QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
    QVERIFY(f.exchanges >= f.target);
    // The run did interleave: actions met exchanges that waited, and every kind was tried.
    QVERIFY(f.heldBack > 0);
    QVERIFY(f.refusedTicks + f.droppedScrolls > 0);
    QCOMPARE(f.triggered.size(), std::size_t(17));
}

QTEST_MAIN(InterleavingTest)
#include "interleaving_test.moc"
