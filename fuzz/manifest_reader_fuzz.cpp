// The backup manifest reader on arbitrary text: it never crashes, whatever it accepts holds only
// whole numbers within their ranges, names without NUL bytes and each port and ID once, and it
// reads its own text of what it accepted back as the same manifest.
#include "fuzz/FuzzCheck.h"
#include "varnello/bus/Backup.h"
#include "varnello/protocol/RateTable.h"

#include <cstdint>
#include <set>
#include <string>

using namespace varnello;

namespace {

bool HasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BackupManifest manifest;
    try {
        manifest = ParseBackupManifest(text);
    } catch (const BackupError&) {
        return 0;
    }
    FUZZ_CHECK(!manifest.servos.empty());
    std::set<std::pair<std::string, int>> seen;
    for (const BackupServo& s : manifest.servos) {
        FUZZ_CHECK(s.id >= 0 && s.id <= 31);
        FUZZ_CHECK(RateRowFor(s.rate));
        FUZZ_CHECK(s.version >= 0 && s.version <= 255);
        FUZZ_CHECK(s.offset >= 0 && s.offset <= 255);
        FUZZ_CHECK(!s.port.empty() && !HasNul(s.port));
        FUZZ_CHECK(!HasNul(s.file) && s.file.find_first_of("/\\:") == std::string::npos);
        FUZZ_CHECK(!HasNul(s.adapter.byId) && !HasNul(s.adapter.serial) &&
                   !HasNul(s.adapter.instance));
        FUZZ_CHECK(seen.insert({s.port, s.id}).second);
    }
    // The text of what was accepted reads back as the same manifest.
    BackupManifest again;
    try {
        again = ParseBackupManifest(BackupManifestText(manifest));
    } catch (const BackupError&) {
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(again == manifest);
    return 0;
}
