#include "bench/InterleavingStress.h"

#include "bench/WindowOnLink.h"
#include "window/controls/ErrorReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

const QString kBase = QStringLiteral("Varnello for QLX3.0 V1.5");
QString Caption(const char* tag) {
    return kBase + QStringLiteral(" [") + QString::fromLatin1(tag) + QLatin1Char(']');
}

// What the servo (ID 1) took in, by kind: the free-mode poll (position 0), a move, the memory
// read and write, the live reads and writes, the ID write.
std::string FrameKind(const std::vector<int>& b) {
    if (b.size() == 3 && b[0] == 0x81)
        return b[1] == 0 && b[2] == 0 ? "poll" : "move";
    if (b.size() == 2 && b[0] == 0xA1)
        return b[1] == 0 ? "memory read" : b[1] == 1 ? "stretch read" : "speed read";
    if (b.size() == 60 && b[0] == 0xC1 && b[1] == 0)
        return "memory write";
    if (b.size() == 3 && b[0] == 0xC1)
        return b[1] == 1 ? "stretch write" : "speed write";
    if (b == std::vector<int>{0xE1, 1, 1, 1})
        return "ID write";
    return "unexpected";
}

struct LogCount {
    long frames = 0, answers = 0, noise = 0, overlaps = 0;
    std::map<std::string, long> kinds;
};

// The log, one event a line: "<seconds> <pc|dev|noise> <rate> <hex bytes>".
LogCount ReadLog(const std::string& path) {
    LogCount count;
    std::ifstream file(path);
    bool waiting = false; // a frame went out and its answer has not come back yet
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string seconds, kind, rate;
        in >> seconds >> kind >> rate;
        std::vector<int> bytes;
        for (std::string hex; in >> hex;)
            bytes.push_back(std::stoi(hex, nullptr, 16));
        if (kind == "pc") {
            ++count.frames;
            count.overlaps += waiting ? 1 : 0;
            waiting = true;
            ++count.kinds[FrameKind(bytes)];
        } else if (kind == "dev") {
            ++count.answers;
            waiting = false;
        } else {
            ++count.noise;
        }
    }
    return count;
}

// One of the slow actions comes every this many actions.
constexpr long kSlowEvery = 150;

class Driver {
public:
    Driver(TForm1& form, long* openings, unsigned seed, InterleavingFigures& figures)
        : form_(form), openings_(*openings), random_(seed), f_(figures) {
        QObject::connect(Q(form_.Window), &QWidget::windowTitleChanged, Q(form_.Window),
                         [this](const QString& t) {
                             if (t == Caption("com"))
                                 ++f_.exchanges;
                             else if (t.endsWith(QStringLiteral(" NG]")))
                                 ++f_.failureCaptions;
                             else if (t != kBase &&
                                      t != Caption("COM77 OK")) // openings are counted apart
                                 ++f_.captions[t.toStdString()].second;
                         });
        // Runs after the window's own tick: a tick that was refused leaves the exchange it met
        // still waiting; one that polled has finished its exchange.
        QObject::connect(Q(form_.Tch), &QTimer::timeout, Q(form_.Window), [this] { CountTick(); });
    }

    void Start() { ScheduleNext(); }
    bool Injecting() const { return f_.exchanges < f_.target; }

    // The counts that the log and the window show now, beside those the actions expect.
    bool AllRan(const LogCount& log) {
        for (const auto& [kind, seen] : log.kinds)
            f_.frameKinds[kind].second = seen;
        f_.openings.second = openings_;
        bool all = f_.openings.first == f_.openings.second;
        for (const auto& [kind, counts] : f_.frameKinds)
            all = all && counts.first == counts.second;
        for (const auto& [caption, counts] : f_.captions)
            all = all && counts.first == counts.second;
        return all;
    }

private:
    using Action = void (Driver::*)();
    struct Choice {
        const char* name;
        Action action;
        int weight;
    };
    static const std::array<Choice, 17>& Choices() {
        static const std::array<Choice, 17> choices = {{
            {"tick", &Driver::Tick, 14},
            {"FREE", &Driver::ToggleFree, 4},
            {"VER READ", &Driver::VersionRead, 8},
            {"READ", &Driver::Read, 5},
            {"Enter Stretch_E", &Driver::EnterStretch, 7},
            {"Enter Speed_E", &Driver::EnterSpeed, 7},
            {"Enter Move_E", &Driver::EnterMove, 5},
            {"Enter AGL_E", &Driver::EnterAngle, 5},
            {"scroll Move", &Driver::ScrollMove, 10},
            {"scroll Stretch", &Driver::ScrollStretch, 8},
            {"scroll Speed", &Driver::ScrollSpeed, 8},
            {"ID list close-up", &Driver::CloseIdList, 2},
            // Now and then (kSlowEvery), or they would take all the time: a port choice, which
            // closes and opens the port (300 ms of settling), and the writes with a 500 ms pause
            // after them.
            {"port choice", &Driver::ChoosePort, 0},
            {"offset >", &Driver::OffsetUp, 0},
            {"offset <", &Driver::OffsetDown, 0},
            {"PROGRAM", &Driver::Program, 0},
            {"ID WRITE", &Driver::WriteId, 0},
        }};
        return choices;
    }

    void ScheduleNext() {
        if (!Injecting())
            return;
        // About as fast as the exchanges go: most actions meet one waiting, and what is held
        // back does not pile up without end.
        const int delay = std::uniform_int_distribution<int>(0, 10)(random_);
        QTimer::singleShot(delay, Qt::PreciseTimer, Q(form_.Window), [this] {
            ScheduleNext(); // first, so that the next one can land inside this one's exchange
            Inject();
        });
    }

    void Inject() {
        const auto& choices = Choices();
        std::size_t pick = 0;
        if (f_.injections < static_cast<long>(choices.size())) {
            pick = static_cast<std::size_t>(f_.injections); // each kind at least once
        } else if (f_.injections % kSlowEvery == 0) {
            pick = choices.size() - 1 - static_cast<std::size_t>(f_.injections / kSlowEvery % 5);
        } else {
            int total = 0;
            for (const Choice& c : choices)
                total += c.weight;
            int at = std::uniform_int_distribution<int>(0, total - 1)(random_);
            while (at >= choices[pick].weight)
                at -= choices[pick++].weight;
        }
        const Choice& choice = choices[pick];
        // An offset step shuts the window: the operator's input does not reach it meanwhile.
        if (choice.action != &Driver::Tick && !form_.Window->Enabled()) {
            ++f_.whileDisabled;
            return;
        }
        ++f_.injections;
        ++f_.triggered[choice.name];
        (this->*choice.action)();
    }

    bool Busy() const { return form_.Servo().Busy(); }
    int Between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    void Expect(const char* kind, long n = 1) { f_.frameKinds[kind].first += n; }
    void ExpectCaption(const char* tag) { ++f_.captions[Caption(tag).toStdString()].first; }
    // A click, Enter or port choice: held back while an exchange waits, never lost.
    void Hold() { f_.heldBack += Busy() ? 1 : 0; }

    void CountTick() {
        if (Busy())
            ++f_.refusedTicks;
        else
            Expect("poll");
    }
    void Tick() {
        if (!form_.Free->Checked())
            return; // the timer ticks only in free mode
        const bool busy = Busy();
        RunHandler([this] { form_.TchTimer(); });
        busy ? void(++f_.refusedTicks) : Expect("poll");
    }
    void ToggleFree() { Q(form_.Free)->click(); }
    void VersionRead() {
        Hold();
        Expect("memory read");
        ExpectCaption("VER>READ OK");
        Q(form_.VER_BTN)->click();
    }
    void Read() {
        Hold();
        for (const char* kind : {"memory read", "poll", "stretch read", "speed read"})
            Expect(kind);
        ExpectCaption("QLX>READ OK");
        Q(form_.READ_BTN)->click();
    }
    void Enter(TEdit* box, int value, const char* kind) {
        Hold();
        Expect(kind);
        box->SetText(std::to_string(value));
        box->OnKeyDown(VK_RETURN, 0);
    }
    void EnterStretch() { Enter(form_.Stretch_E, Between(1, 127), "stretch write"); }
    void EnterSpeed() { Enter(form_.Speed_E, Between(1, 127), "speed write"); }
    void EnterMove() { Enter(form_.Move_E, 10 * Between(350, 1150), "move"); }
    void EnterAngle() { Enter(form_.AGL_E, Between(-135, 135), "move"); }
    // A scroll event writes unless a write or another exchange is waiting; then it is dropped.
    void Scroll(TScrollBar* bar, int code, bool writes, const char* kind) {
        if (writes && (form_.LiveWriteRunning() || Busy()))
            ++f_.droppedScrolls;
        else if (writes)
            Expect(kind);
        int position = Between(bar->Min(), bar->Max());
        bar->OnScroll(code, position);
    }
    void ScrollMove() {
        const int code = Between(0, 8);
        Scroll(form_.Move, code, code != TScrollBar::EndScroll, "move");
    }
    // Stretch and speed write on a drag only; most of their events here are drags.
    int LiveBarCode() { return Between(0, 2) == 0 ? Between(0, 8) : int(TScrollBar::ThumbTrack); }
    void ScrollStretch() {
        const int code = LiveBarCode();
        Scroll(form_.Stretch, code, code == TScrollBar::ThumbTrack, "stretch write");
    }
    void ScrollSpeed() {
        const int code = LiveBarCode();
        Scroll(form_.Speed, code, code == TScrollBar::ThumbTrack, "speed write");
    }
    void ChoosePort() {
        Hold();
        ++f_.openings.first;
        form_.CommPort->OnCloseUp();
    }
    void CloseIdList() {
        Hold();
        form_.IdNumber->OnCloseUp(); // on ID 1: it unticks FREE and detects nothing
    }
    void Offset(TSpeedButton* button) {
        Hold();
        Expect("memory read");
        Expect("memory write");
        ExpectCaption("OFFSET>WRITE OK");
        Q(button)->click();
    }
    void OffsetUp() { Offset(form_.OFFSET_INC); }
    void OffsetDown() { Offset(form_.OFFSET_DEC); }
    void Program() {
        Hold();
        Expect("memory read");
        Expect("memory write");
        ExpectCaption("QLX>WRITE OK");
        Q(form_.PROGRAM_BTN)->click();
    }
    void WriteId() {
        Hold();
        Expect("ID write");
        ExpectCaption("ID>WRITE OK");
        Q(form_.WRID_BTN)->click();
    }

    TForm1& form_;
    const long& openings_;
    std::mt19937 random_;
    InterleavingFigures& f_;
};

// Between two handlers, at the top of the event loop, the window must show no exchange.
std::vector<std::string> EndState(TForm1& form) {
    std::vector<std::string> wrong;
    if (QString::fromStdString(form.Window->Caption()) == Caption("com"))
        wrong.push_back("the caption still shows an exchange");
    if (form.LiveWriteRunning())
        wrong.push_back("the live bars' busy flag is still set");
    if (form.Servo().Busy())
        wrong.push_back("the servo operations are still busy");
    if (!form.Window->Enabled())
        wrong.push_back("the window takes no input");
    if (form.Free->Checked() != form.Tch->Enabled())
        wrong.push_back(std::string("FREE is ") + (form.Free->Checked() ? "" : "not ") +
                        "ticked but its timer " + (form.Tch->Enabled() ? "runs" : "is stopped"));
    return wrong;
}

} // namespace

InterleavingFigures RunInterleaving(const QString& link, const std::string& logPath, unsigned seed,
                                    long exchanges) {
    InterleavingFigures f;
    f.seed = seed;
    f.target = exchanges;
    QTemporaryDir settings;
    QString why;
    long openings = 0;
    const auto window = WindowOnLink(settings, link, &why, &openings);
    if (!window) {
        f.endState.push_back("the port did not open: " + why.toStdString());
        return f;
    }
    TForm1& form = *window;
    form.IdNumber->SetItemIndex(2); // ID 1
    openings = 0;                   // from here on, each read is a port choice's opening
    Driver driver(form, &openings, seed, f);
    QElapsedTimer clock;
    clock.start();
    driver.Start();
    while (driver.Injecting() && clock.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // The operations still held back run now; the log is read between handlers.
    QElapsedTimer drain;
    drain.start();
    while (!f.drained && drain.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        f.drained = driver.AllRan(ReadLog(logPath));
    }
    f.seconds = clock.elapsed() / 1000.0;
    f.endState = EndState(form);

    // Free mode off, so that the log is complete when it is read for the last time.
    RunHandler([&] { SetChecked(form.Free, false); });
    for (QElapsedTimer settle; !settle.isValid() || settle.elapsed() < 300;) {
        if (!settle.isValid())
            settle.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const LogCount log = ReadLog(logPath);
    driver.AllRan(log);
    f.frames = log.frames;
    f.answers = log.answers;
    f.noise = log.noise;
    f.overlaps = log.overlaps;
    form.Window->Close();
    return f;
}

std::vector<std::string> InterleavingFigures::Problems() const {
    std::vector<std::string> problems = endState;
    const auto add = [&](bool bad, const std::string& what) {
        if (bad)
            problems.push_back(what);
    };
    add(overlaps != 0, std::to_string(overlaps) + " frames went out while another exchange waited");
    add(frames != answers,
        std::to_string(frames) + " frames but " + std::to_string(answers) + " answers");
    add(noise != 0, std::to_string(noise) + " pieces of noise on the line");
    add(frames != exchanges,
        std::to_string(exchanges) + " exchanges but " + std::to_string(frames) + " frames");
    add(failureCaptions != 0, std::to_string(failureCaptions) + " NG captions");
    add(!drained, "the operations triggered had not all run after 60 s");
    for (const auto& [kind, counts] : frameKinds)
        add(counts.first != counts.second, kind + ": " + std::to_string(counts.first) +
                                               " expected, " + std::to_string(counts.second) +
                                               " sent");
    for (const auto& [caption, counts] : captions)
        add(counts.first != counts.second, "\"" + caption + "\": " + std::to_string(counts.first) +
                                               " expected, " + std::to_string(counts.second) +
                                               " shown");
    add(openings.first != openings.second, "port openings: " + std::to_string(openings.first) +
                                               " expected, " + std::to_string(openings.second));
    return problems;
}

void InterleavingFigures::Print(std::FILE* out) const {
    std::fprintf(out, "interleaving stress, seed %u: %ld exchanges (%ld asked) in %.2f s, %.0f/s\n",
                 seed, exchanges, target, seconds, seconds > 0 ? exchanges / seconds : 0.0);
    std::fprintf(out,
                 "  %ld actions: %ld held back, %ld ticks refused, %ld scroll writes dropped, "
                 "%ld not given while the window was shut\n",
                 injections, heldBack, refusedTicks, droppedScrolls, whileDisabled);
    for (const auto& [name, n] : triggered)
        std::fprintf(out, "    %-18s %6ld\n", name.c_str(), n);
    std::fprintf(out, "  the servo's log: %ld frames, %ld answers, %ld noise, %ld overlapping\n",
                 frames, answers, noise, overlaps);
    std::fprintf(out, "  frames by kind (expected / sent):\n");
    for (const auto& [kind, counts] : frameKinds)
        std::fprintf(out, "    %-18s %6ld / %6ld\n", kind.c_str(), counts.first, counts.second);
    std::fprintf(out, "  captions (expected / shown):\n");
    for (const auto& [caption, counts] : captions)
        std::fprintf(out, "    %-40s %6ld / %6ld\n", caption.c_str(), counts.first, counts.second);
    std::fprintf(out, "    port openings %34ld / %6ld\n", openings.first, openings.second);
    const auto problems = Problems();
    std::fprintf(out, "  %s\n", problems.empty() ? "every rule held" : "RULES BROKEN:");
    for (const auto& p : problems)
        std::fprintf(out, "    %s\n", p.c_str());
}
