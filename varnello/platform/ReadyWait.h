// The one blocking wait of PollEventHost, written once per system: it sleeps in the kernel until
// one of the handles is ready or the deadline passes.
#pragma once

#include "varnello/serial/EventHost.h"

#include <optional>
#include <vector>

namespace varnello {

// Waits until at least one of `handles` is ready or `due` has passed (none: no limit), then sets
// ready[i] for each handle that is ready (none when the time ran out or a signal interrupted the
// wait). Windows handles must be manual-reset events or other objects that a wait does not
// reset. False when no wait can be made at all; the caller must then stop rather than spin.
bool WaitForReady(const std::vector<WaitHandle>& handles,
                  std::optional<EventHost::Clock::time_point> due, std::vector<bool>& ready);

} // namespace varnello
