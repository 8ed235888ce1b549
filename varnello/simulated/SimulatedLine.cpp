// The simulated line: servos on one wire, their collisions, the wire time and the adapter.
#include "varnello/simulated/SimulatedLine.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace varnello {

std::chrono::nanoseconds SimulatedLine::WireTime(std::int64_t count, std::int32_t rate) {
    // Multiplies before dividing, so the rounding down to whole nanoseconds happens once for the
    // whole count: one byte at 115200 takes 104166 ns, ten take 1041666 ns rather than 1041660.
    return std::chrono::nanoseconds(count * kBitsPerByte * 1'000'000'000LL / rate);
}

SimulatedLine::SimulatedLine(std::shared_ptr<SimulatedServo> servo) {
    Plug(std::move(servo));
}

SimulatedLine::~SimulatedLine() {
    // The sinks hold a bare pointer to this line, and the servos are shared and may outlive it, so
    // each one must let go of its sink here.
    for (Plugged& plugged : servos_)
        plugged.servo->SetEventSink(nullptr);
}

int SimulatedLine::Plug(std::shared_ptr<SimulatedServo> servo) {
    if (!servo)
        throw std::invalid_argument("a servo to plug in is needed");
    // The increment comes first, so the first plug number is 1. Numbers come from this counter and
    // not from the vector's size, which Unplug shrinks.
    servos_.push_back({++plugs_, std::move(servo), true});
    Route(servos_.back());
    return plugs_;
}

bool SimulatedLine::Unplug(int plug) {
    const auto it = std::find_if(servos_.begin(), servos_.end(),
                                 [plug](const Plugged& p) { return p.plug == plug; });
    if (it == servos_.end())
        return false;
    // Whoever else holds the servo may go on using it, and its events must no longer come to this
    // line.
    it->servo->SetEventSink(nullptr);
    servos_.erase(it);
    return true;
}

bool SimulatedLine::SetPower(int plug, bool on) {
    for (Plugged& plugged : servos_)
        if (plugged.plug == plug) {
            plugged.powered = on;
            return true;
        }
    return false;
}

bool SimulatedLine::Powered(int plug) const {
    for (const Plugged& plugged : servos_)
        if (plugged.plug == plug)
            return plugged.powered;
    return false;
}

std::shared_ptr<SimulatedServo> SimulatedLine::Servo(int plug) const {
    for (const Plugged& plugged : servos_)
        if (plugged.plug == plug)
            return plugged.servo;
    return nullptr;
}

std::vector<int> SimulatedLine::Plugs() const {
    std::vector<int> plugs;
    for (const Plugged& plugged : servos_)
        plugs.push_back(plugged.plug);
    return plugs;
}

void SimulatedLine::Route(Plugged& plugged) {
    const int plug = plugged.plug;
    // Captures the plug number and not the Plugged entry, which moves when the vector grows or
    // loses an element. The label is worked out per event, so the first servo's events change from
    // 0 to 1 once a second one is plugged in.
    plugged.servo->SetEventSink([this, plug](const LineEvent& event) {
        LineEvent labelled = event;
        labelled.servo = Label(plug);
        Report(labelled);
    });
}

void SimulatedLine::Send(const std::string& bytes, std::int32_t lineRate, Clock::time_point now) {
    // The rate check also keeps WireTime from dividing by zero.
    if (bytes.empty() || settings_.noEcho || lineRate <= 0)
        return;
    const auto wire = [this](std::int64_t count, std::int32_t rate) {
        return settings_.wireTime ? WireTime(count, rate) : std::chrono::nanoseconds(0);
    };
    const Clock::time_point start = std::max(now, pcFreeAt_);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        Schedule({start + wire(static_cast<std::int64_t>(i) + 1, lineRate),
                  lineRate,
                  static_cast<std::uint8_t>(bytes[i]),
                  {}});
    // The moment the last echo byte arrives, and the earliest at which a servo's answer may begin.
    const Clock::time_point heard = start + wire(static_cast<std::int64_t>(bytes.size()), lineRate);
    // Set before the echoOnly return, so that a later Send queues behind these bytes with or
    // without servos answering.
    pcFreeAt_ = heard;
    if (settings_.echoOnly)
        return;

    // Each servo's answers, one after another, from when it is due to begin.
    struct Burst {
        Clock::time_point start;
        std::int32_t rate;
        std::string bytes;
        std::vector<LineEvent> events;
    };
    std::vector<Burst> bursts;
    for (Plugged& plugged : servos_) {
        if (!plugged.powered)
            continue;
        // One servo cannot collide with itself: an answer that falls due while its previous one is
        // still going out waits until that one ends.
        Clock::time_point free = heard;
        for (ServoAnswer& answer : plugged.servo->Hear(bytes, lineRate, heard)) {
            if (answer.bytes.empty())
                continue;
            const Clock::time_point begin = std::max(answer.due, free);
            free = begin + wire(static_cast<std::int64_t>(answer.bytes.size()), answer.rate);
            LineEvent event{LineEvent::Kind::Answer, answer.rate, answer.bytes,
                            Label(plugged.plug)};
            bursts.push_back({begin, answer.rate, std::move(answer.bytes), {std::move(event)}});
        }
    }
    // The merging below compares each burst with the latest group only, so it needs them in order
    // of start. Stable, so that answers starting together stay in plug order.
    std::stable_sort(bursts.begin(), bursts.end(),
                     [](const Burst& a, const Burst& b) { return a.start < b.start; });

    // Answers on the wire at the same time reach the PC as one string of ANDed bytes.
    std::vector<Burst> heardByPc;
    for (Burst& burst : bursts) {
        if (!heardByPc.empty()) {
            Burst& last = heardByPc.back();
            const auto byteTime = wire(1, last.rate);
            const auto end =
                last.start + wire(static_cast<std::int64_t>(last.bytes.size()), last.rate);
            // Only bursts at the same rate are merged, as their byte slots line up. Without wire
            // time a byte has no length, so equal starts are the test and the division below is
            // skipped.
            const bool overlaps =
                last.rate == burst.rate &&
                (byteTime.count() == 0 ? burst.start == last.start : burst.start < end);
            if (overlaps) {
                // Rounds to the nearest byte slot. At 115200 (104166 ns a byte), a burst starting
                // 300000 ns after the group gets (300000 + 52083) / 104166 = slot 3. If both have
                // 5 bytes, slots 3 and 4 are ANDed and the other three bytes are appended, which
                // makes a group of 8. The longer group then has a later end for the next burst to
                // be tested against.
                const std::size_t offset =
                    byteTime.count() == 0
                        ? 0
                        : static_cast<std::size_t>((burst.start - last.start + byteTime / 2) /
                                                   byteTime);
                for (std::size_t j = 0; j < burst.bytes.size(); ++j) {
                    if (offset + j < last.bytes.size())
                        last.bytes[offset + j] &= burst.bytes[j];
                    else
                        last.bytes.push_back(burst.bytes[j]);
                }
                last.events.insert(last.events.end(), burst.events.begin(), burst.events.end());
                continue;
            }
        }
        heardByPc.push_back(std::move(burst));
    }
    // The events travel with the burst's first byte, so a collision reports every answer in it at
    // once, each with the bytes its servo sent before the AND.
    for (Burst& burst : heardByPc)
        for (std::size_t k = 0; k < burst.bytes.size(); ++k)
            Schedule({burst.start + wire(static_cast<std::int64_t>(k) + 1, burst.rate), burst.rate,
                      static_cast<std::uint8_t>(burst.bytes[k]),
                      k == 0 ? std::move(burst.events) : std::vector<LineEvent>{}});
}

void SimulatedLine::Schedule(Arrival arrival) {
    // Inserts after arrivals of the same time. Without wire time all bytes of a Send share one
    // moment, and this alone keeps them in order.
    const auto at =
        std::upper_bound(wire_.begin(), wire_.end(), arrival.at,
                         [](Clock::time_point t, const Arrival& other) { return t < other.at; });
    wire_.insert(at, std::move(arrival));
}

std::string SimulatedLine::Take(Clock::time_point now) {
    std::string out;
    const auto timer = settings_.latencyTimer;
    // Replays two kinds of happening in time order up to `now`: the next byte's arrival and the
    // timer running out on held bytes. With a 16 ms timer and a hand-on at 0, a byte arriving at 5
    // is held until 16 and one arriving at 20 until 32.
    for (;;) {
        const bool arrived = !wire_.empty() && wire_.front().at <= now;
        if (!held_.empty()) {
            // Held bytes imply that lastHandOn_ is set, because the very first byte goes on at
            // once and the value is never cleared afterwards.
            const Clock::time_point handOn = *lastHandOn_ + timer;
            if (handOn <= now && (!arrived || handOn <= wire_.front().at)) {
                out += std::exchange(held_, {});
                // The time the timer ran out, not `now`, so the grouping does not depend on how
                // late or how often Take is called.
                lastHandOn_ = handOn;
                continue;
            }
        }
        if (!arrived)
            return out;
        Arrival arrival = std::move(wire_.front());
        wire_.pop_front();
        for (const LineEvent& event : arrival.events)
            Report(event);
        const auto& garbled = settings_.garbledAt;
        const bool garble =
            std::find(garbled.begin(), garbled.end(), arrival.rate) != garbled.end();
        // Garbling touches only what the PC receives: 0x41 becomes 0x14, while the events reported
        // above keep the true bytes.
        held_.push_back(static_cast<char>(garble ? arrival.byte ^ kGarbleMask : arrival.byte));
        if (timer.count() == 0 || held_.size() >= kAdapterBuffer || !lastHandOn_ ||
            arrival.at >= *lastHandOn_ + timer) {
            out += std::exchange(held_, {});
            lastHandOn_ = arrival.at;
        }
    }
}

std::optional<SimulatedLine::Clock::time_point> SimulatedLine::NextDue() const {
    std::optional<Clock::time_point> due;
    if (!wire_.empty())
        due = wire_.front().at;
    if (!held_.empty()) {
        // Must match the hand-on time in Take, or a host that sleeps until this moment would wake
        // to find nothing. The result may already lie in the past.
        const Clock::time_point handOn = *lastHandOn_ + settings_.latencyTimer;
        if (!due || handOn < *due)
            due = handOn;
    }
    return due;
}

bool SimulatedLine::HangUpDue() const {
    return std::any_of(servos_.begin(), servos_.end(),
                       [](const Plugged& p) { return p.servo->HangUpDue(); });
}

void SimulatedLine::SetEventSink(std::function<void(const LineEvent&)> sink) {
    sink_ = std::move(sink);
}

void SimulatedLine::Report(const LineEvent& event) const {
    if (sink_)
        sink_(event);
}

} // namespace varnello
