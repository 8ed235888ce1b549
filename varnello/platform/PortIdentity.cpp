// The system-independent half of the adapter identity: its text and the comparison.
#include "varnello/platform/PortIdentity.h"

namespace varnello {

std::string PortIdentityText(const PortIdentity& identity) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (!identity.serial.empty())
        add("serial " + identity.serial);
    if (!identity.byId.empty())
        add(identity.byId);
    if (!identity.instance.empty())
        add("instance " + identity.instance);
    return text.empty() ? "no adapter identity" : text;
}

bool IsRecordedAdapter(const PortIdentity& recorded, const PortIdentity& found) {
    const auto same = [](const std::string& was, const std::string& is) {
        return was.empty() || was == is;
    };
    return same(recorded.byId, found.byId) && same(recorded.serial, found.serial) &&
           same(recorded.instance, found.instance);
}

} // namespace varnello
