// The control channel of varnello-sim: a Unix-domain stream socket beside the link, through which
// a test (in any language) or a user plugs servos in and out, switches their power and changes the
// adapter while the line stays open. Each command is one line of text; each gets exactly one line
// back, "ok" with what it gives, or "error" and why.
//
//   list                        ok PLUG:ID:RATE:on|off ... (every servo on the line, in plug order)
//   add [ID[:RATE]] [memory=HEX] [version=V] [slave]
//                               ok PLUG  (plugs a servo in: factory-fresh, ID 1 at 115200 bit/s,
//                               unless told otherwise; HEX is the memory's 58 nibbles as 58 hex
//                               digits)
//   remove PLUG                 ok       (unplugs it)
//   power PLUG on|off           ok       (switches its power)
//   memory PLUG                 ok HEX   (its stored memory, 58 hex digits)
//   adapter [SETTING]           ok wire-time=on|off latency-timer=MS|off no-echo=on|off
//                               echo-only=on|off garbled-at=RATE,...|none  (the adapter's
//                               settings after changing the one given, if any: wire-time on|off,
//                               latency-timer MS|off, no-echo on|off, echo-only on|off,
//                               garbled-at:RATE on|off, or clear for all of them off)
//
// PLUG is the servo's plug number: 1, 2, ... in the order the servos were given or plugged in.
#pragma once

#include "varnello/simulated/SimulatedLine.h"

#include <poll.h>
#include <string>
#include <vector>

class ControlChannel {
public:
    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Listens on `path`; a socket already there is replaced, anything else there is refused.
    // False, with one line in `error`, on failure.
    bool Open(const std::string& path, std::string& error);
    // Stops listening and removes the socket.
    void Close();

    // Adds the descriptors to watch to `fds`.
    void AddPollFds(std::vector<pollfd>& fds) const;
    // Accepts, reads and answers what `fds` (as a poll filled them) shows ready.
    void Serve(const std::vector<pollfd>& fds, varnello::SimulatedLine& line);

    // One command line, without its line end, and the answer, without its line end.
    static std::string Execute(const std::string& command, varnello::SimulatedLine& line);

private:
    struct Client {
        int fd;
        std::string input;
    };
    void Accept();
    bool Read(Client& client, varnello::SimulatedLine& line);

    int listen_ = -1;
    std::string path_;
    std::vector<Client> clients_;
};
