// Test helper: a port register's list as (name, device path) pairs, which a test compares whole.
#pragma once

#include "varnello/platform/PortRegister.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace varnello;

using Listing = std::vector<std::pair<std::string, std::string>>; // name, device path

inline std::optional<Listing> ListingOf(const PortRegister& ports) {
    const auto list = ports.Ports();
    if (!list)
        return std::nullopt;
    Listing listing;
    for (const RegisteredPort& port : *list)
        listing.emplace_back(port.name, port.devicePath);
    return listing;
}
