// varnello-sim's control socket: plugging servos in and out, switching their power, and the
// adapter's settings.
#include "sim/ControlChannel.h"

#include "varnello/simulated/SimulatedLineOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace varnello;

namespace {

// A client that sends line after line without reading its answers is cut off past this.
constexpr std::size_t kLineLimit = 4096;
// A connection past this many is accepted and closed at once, without an answer.
constexpr std::size_t kClientLimit = 16;

// The whole text has to be one decimal number: an empty text, "12x", "+5" and a value too large
// for long long give nullopt. A minus sign passes, so callers check the range themselves.
std::optional<long long> Integer(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Thrown by the argument checks below and caught in Execute, which turns the message into the
// "error" line. A helper can so give up from any depth without passing a failure back.
struct Refusal {
    std::string message;
};

int PlugOf(const std::string& text, const SimulatedLine& line) {
    const auto plug = Integer(text);
    // The range is checked before the cast, so a huge number cannot wrap round to the number of a
    // plug that exists. The lookup comes last and refuses numbers with no servo.
    if (!plug || *plug < 1 || *plug > 1'000'000 || !line.Servo(static_cast<int>(*plug)))
        throw Refusal{"no servo has the plug number \"" + text + "\" (see list)"};
    return static_cast<int>(*plug);
}

std::string HexOf(const SimulatedServo::Image& image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // Each element of the image holds one nibble, so it gives one digit: 0x0A becomes "A". The
    // mask keeps the index inside the table.
    for (const std::uint8_t nibble : image)
        hex += kDigits[nibble & 0x0F];
    return hex;
}

std::string Add(std::istringstream& in, SimulatedLine& line) {
    int id = 1;
    std::int32_t rate = 115200;
    std::optional<std::string> memory;
    std::optional<int> version;
    bool slave = false;
    bool first = true;
    // The words may come in any order, except that ID[:RATE] counts only as the first: "5 slave"
    // is taken, "slave 5" is refused. If an option is repeated, the last one holds.
    for (std::string word; in >> word; first = false) {
        if (word.rfind("memory=", 0) == 0) {
            memory = word.substr(7);
            // Checking the length and every digit here is what lets the std::stoi calls below run
            // without throwing. The cast is needed because isxdigit is undefined for a negative
            // char.
            if (memory->size() != SimulatedServo::kImageSize ||
                !std::all_of(memory->begin(), memory->end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
                throw Refusal{"memory= takes the 58 nibbles as 58 hex digits"};
        } else if (word.rfind("version=", 0) == 0) {
            const auto v = Integer(word.substr(8));
            if (!v || *v < 0 || *v > 255)
                throw Refusal{"version= takes 0 to 255, not \"" + word.substr(8) + "\""};
            version = static_cast<int>(*v);
        } else if (word == "slave") {
            slave = true;
        } else if (first) {
            // Without a colon, find gives npos and substr(0, npos) is the whole word, so "5" sets
            // only the ID and keeps the default rate, while "5:625000" sets both.
            const auto colon = word.find(':');
            const auto i = Integer(word.substr(0, colon));
            if (!i || *i < 0 || *i > 31)
                throw Refusal{"a servo's ID is 0 to 31, not \"" + word.substr(0, colon) + "\""};
            id = static_cast<int>(*i);
            if (colon != std::string::npos) {
                const auto r = Integer(word.substr(colon + 1));
                if (!r || !SimulatedServo::IsValidRate(static_cast<std::int32_t>(*r)))
                    throw Refusal{"a servo's rate is 115200, 625000 or 1250000, not \"" +
                                  word.substr(colon + 1) + "\""};
                rate = static_cast<std::int32_t>(*r);
            }
        } else {
            throw Refusal{"add takes [ID[:RATE]] [memory=HEX] [version=V] [slave], not \"" + word +
                          "\""};
        }
    }
    auto servo = std::make_shared<SimulatedServo>(id, rate, SimulatedServo::Clock::now());
    if (memory) {
        // The memory as a memory write leaves it, so that the servo acts on it: its rate code
        // moves it to that rate.
        std::string frame = {static_cast<char>(0xC0 | id), '\0'};
        // One byte for each nibble, not two nibbles to a byte: the digit 'A' goes into the frame
        // as the byte 10.
        for (const char c : *memory)
            frame.push_back(static_cast<char>(std::stoi(std::string(1, c), nullptr, 16)));
        // Sent at the servo's own starting rate, since a servo takes in only what comes at the
        // rate it listens at.
        servo->Receive(frame, rate, SimulatedServo::Clock::now());
    }
    if (version)
        servo->SetVersion(*version);
    if (slave)
        servo->SetSlave(true);
    // The servo joins the line only here, after every check has passed, so a refused add leaves
    // the line as it was.
    return "ok " + std::to_string(line.Plug(std::move(servo)));
}

// "on" or "off", the state a setting is switched to.
bool Switch(std::istringstream& in, const std::string& setting) {
    std::string state, rest;
    // Reading into rest succeeds only if a word is left over, so "on off" is refused as well as a
    // missing or unknown state.
    if (!(in >> state) || (in >> rest) || (state != "on" && state != "off"))
        throw Refusal{"adapter " + setting + " takes on or off"};
    return state == "on";
}

std::string Milliseconds(std::chrono::microseconds time) {
    std::string text = std::to_string(time.count() / 1000);
    if (const auto micros = time.count() % 1000; micros != 0) {
        // Adding 1000 and cutting off the leading 1 keeps the zeros in front. For 1050
        // microseconds the remainder 50 becomes "1050", then "050", and without its closing zeros
        // "05", which gives "1.05".
        std::string fraction = std::to_string(1000 + micros).substr(1);
        text += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
    }
    return text;
}

std::string AdapterText(const SimulatedLineSettings& s) {
    std::string garbled;
    // The rates appear in the order they are stored, separated by commas; an empty list is shown
    // as "none" below.
    for (const std::int32_t rate : s.garbledAt)
        garbled += (garbled.empty() ? "" : ",") + std::to_string(rate);
    const auto onOff = [](bool on) { return on ? "on" : "off"; };
    return std::string("wire-time=") + onOff(s.wireTime) +
           " latency-timer=" + (s.latencyTimer.count() > 0 ? Milliseconds(s.latencyTimer) : "off") +
           " no-echo=" + onOff(s.noEcho) + " echo-only=" + onOff(s.echoOnly) +
           " garbled-at=" + (garbled.empty() ? "none" : garbled);
}

// adapter [SETTING VALUE | clear]: changes one setting of the adapter, or none; the settings
// after it.
std::string Adapter(std::istringstream& in, SimulatedLine& line) {
    // All changes go to this copy, and the line gets it only at the end, so a command refused
    // halfway changes nothing. With no setting given, the same settings are written back and
    // reported.
    SimulatedLineSettings s = line.Settings();
    std::string setting, rest;
    if (in >> setting) {
        if (setting == "clear") {
            if (in >> rest)
                throw Refusal{"adapter clear takes nothing more"};
            s = SimulatedLineSettings{};
        } else if (setting == "wire-time") {
            s.wireTime = Switch(in, setting);
        } else if (setting == "no-echo") {
            s.noEcho = Switch(in, setting);
        } else if (setting == "echo-only") {
            s.echoOnly = Switch(in, setting);
        } else if (setting.rfind("garbled-at:", 0) == 0) {
            // An empty set of settings serves to parse the word, so that front() is the rate just
            // named and not one that was garbled already.
            SimulatedLineSettings parsed;
            AddAdapterFault("adapter", setting, parsed);
            const std::int32_t rate = parsed.garbledAt.front();
            // Removed first in either case: "off" is then done, and "on" given twice still leaves
            // the rate in the list once, at its end.
            std::erase(s.garbledAt, rate);
            if (Switch(in, setting))
                s.garbledAt.push_back(rate);
        } else if (setting == "latency-timer") {
            std::string value;
            if (!(in >> value) || (in >> rest))
                throw Refusal{"adapter latency-timer takes MS, 1 to 255, or off"};
            // Zero stands for off, which AdapterText relies on when it prints the timer.
            s.latencyTimer = value == "off" ? std::chrono::microseconds(0)
                                            : ParseLatencyTimer("adapter latency-timer", value);
        } else {
            throw Refusal{"adapter takes wire-time on|off, latency-timer MS|off, no-echo on|off, "
                          "echo-only on|off, garbled-at:RATE on|off or clear, not \"" +
                          setting + "\""};
        }
    }
    line.SetSettings(s);
    return "ok " + AdapterText(s);
}

} // namespace

ControlChannel::~ControlChannel() {
    Close();
}

bool ControlChannel::Open(const std::string& path, std::string& error) {
    sockaddr_un address{};
    // A path exactly as long as sun_path is refused too, because the closing null needs a place.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "the control socket's path \"" + path + "\" is empty or too long";
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path counts as something other than
    // a socket and is refused, even if it leads to one.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = "refusing to replace " + path + ": it exists and is not a socket";
            return false;
        }
        ::unlink(path.c_str());
    }
    // Non-blocking, because Accept calls accept4 until it fails; on a blocking socket the last
    // call would stall the whole serving loop.
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (listen_ < 0 ||
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 4) != 0) {
        // The message is made before close, which may overwrite errno.
        error = "cannot listen on the control socket " + path + ": " + std::strerror(errno);
        if (listen_ >= 0)
            ::close(listen_);
        listen_ = -1;
        return false;
    }
    // Stored only on success. Close unlinks the path only while listen_ is open, so after a
    // refused Open it does not remove the file that was in the way.
    path_ = path;
    return true;
}

// Clients are cut off without a word. Calling it again does nothing, as the list is empty and
// listen_ is -1 by then; the destructor relies on that after an explicit Close.
void ControlChannel::Close() {
    for (const Client& client : clients_)
        ::close(client.fd);
    clients_.clear();
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(path_.c_str());
    }
    listen_ = -1;
}

// Only input is watched: answers are sent straight from Read, so there is no pending output to
// wait for.
void ControlChannel::AddPollFds(std::vector<pollfd>& fds) const {
    if (listen_ >= 0)
        fds.push_back({listen_, POLLIN, 0});
    for (const Client& client : clients_)
        fds.push_back({client.fd, POLLIN, 0});
}

void ControlChannel::Serve(const std::vector<pollfd>& fds, SimulatedLine& line) {
    // Looks entries up by descriptor, not by position, so the caller may put its own in front. Any
    // event counts, not just POLLIN: after a hang-up or an error, the read that follows finds out
    // that the client is gone.
    const auto ready = [&fds](int fd) {
        return std::any_of(fds.begin(), fds.end(),
                           [fd](const pollfd& p) { return p.fd == fd && p.revents != 0; });
    };
    std::vector<Client> kept;
    for (Client& client : clients_) {
        if (ready(client.fd) && !Read(client, line))
            ::close(client.fd);
        else
            kept.push_back(std::move(client));
    }
    clients_ = std::move(kept);
    // Done after the clients are served, so those dropped above have already freed their places
    // when Accept counts them.
    if (listen_ >= 0 && ready(listen_))
        Accept();
}

void ControlChannel::Accept() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Taking the connection and closing it clears it from the queue. Left there, it would keep
        // the listening socket readable and make every poll return at once.
        if (clients_.size() >= kClientLimit) {
            ::close(fd);
            continue;
        }
        clients_.push_back({fd, {}});
    }
}

// False once the client has gone (or misbehaved).
bool ControlChannel::Read(Client& client, SimulatedLine& line) {
    char buffer[512];
    // One read per call keeps a busy client from holding up the line. What does not fit in the
    // buffer stays in the socket, and the next poll reports it again.
    const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    if (n == 0)
        return false;
    client.input.append(buffer, static_cast<std::size_t>(n));
    // One read may bring several commands or part of one. "list\nadd 5\nli" gives two answers in
    // order and leaves "li" in input until the rest arrives.
    for (auto end = client.input.find('\n'); end != std::string::npos;
         end = client.input.find('\n')) {
        std::string command = client.input.substr(0, end);
        client.input.erase(0, end + 1);
        if (!command.empty() && command.back() == '\r')
            command.pop_back();
        const std::string answer = Execute(command, line) + "\n";
        // Answers are short; a client that does not read them is dropped.
        if (::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(answer.size()))
            return false;
    }
    // Only an unfinished line is left by now, so this limits its length: 4096 bytes without a line
    // end are kept, 4097 end the connection.
    return client.input.size() <= kLineLimit;
}

std::string ControlChannel::Execute(const std::string& command, SimulatedLine& line) {
    // Splits at white space, so extra blanks do not matter. An empty line gives an empty verb and
    // is answered as an unknown command.
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    try {
        std::string rest;
        if (verb == "list") {
            std::string answer = "ok";
            for (const int plug : line.Plugs()) {
                const auto servo = line.Servo(plug);
                // Two servos give, for example, "ok 1:1:115200:on 2:5:625000:off".
                answer += " " + std::to_string(plug) + ":" + std::to_string(servo->Id()) + ":" +
                          std::to_string(servo->Rate()) + (line.Powered(plug) ? ":on" : ":off");
            }
            return answer;
        }
        if (verb == "add")
            return Add(in, line);
        if (verb == "remove" || verb == "memory") {
            std::string plug;
            if (!(in >> plug) || (in >> rest))
                throw Refusal{verb + " takes one plug number"};
            // PlugOf throws unless the plug has a servo, so the lookup below can be dereferenced.
            const int p = PlugOf(plug, line);
            if (verb == "memory")
                return "ok " + HexOf(line.Servo(p)->Memory());
            line.Unplug(p);
            return "ok";
        }
        if (verb == "power") {
            std::string plug, state;
            // The form of the whole command is checked before the plug is looked up, so a wrong
            // state is reported first even when the plug does not exist either.
            if (!(in >> plug >> state) || (in >> rest) || (state != "on" && state != "off"))
                throw Refusal{"power takes a plug number and on or off"};
            line.SetPower(PlugOf(plug, line), state == "on");
            return "ok";
        }
        if (verb == "adapter")
            return Adapter(in, line);
        throw Refusal{"unknown command \"" + verb +
                      "\": the commands are list, add, remove, power, memory and adapter"};
    } catch (const Refusal& refusal) {
        return "error " + refusal.message;
    } catch (const SimulatedOptionError& refusal) {
        // The library's own option parsers, used for the adapter's settings, report bad values
        // with this type; the client sees the same kind of "error" line.
        return "error " + std::string(refusal.what());
    }
}
