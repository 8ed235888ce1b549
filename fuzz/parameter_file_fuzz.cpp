// Arbitrary bytes as a parameter file on disk: loaded as OPEN loads it and as varnello-cli's write
// and a restore load it (strictly), the values checked, then saved over it as SAVE does and loaded
// both ways again. The files live in a scratch folder of the run's temporary directory (TMPDIR),
// removed at exit.
#include "fuzz/FuzzCheck.h"
#include "varnello/files/ParameterFile.h"
#include "varnello/files/StrictParameterFile.h"
#include "varnello/ini/IniStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace varnello;

namespace {

const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxr.XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Plain system calls: they are most of what an input costs here.
void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
    FUZZ_CHECK(::close(fd) == 0);
}

// A saved parameter file is a few hundred bytes.
std::string FileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    std::string bytes(4096, '\0');
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    FUZZ_CHECK(got >= 0 && ::close(fd) == 0);
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

bool InControlRanges(const ParameterSet& set) {
    return set == ClampedToControls(set);
}

// The strict loader takes a file only when it holds every key as a number in range, so what it
// gives is exactly what OPEN reads, unclamped; a refusal names the file.
void CheckStrictLoad(const std::string& path, const ParameterSet& opened) {
    std::string error;
    const std::optional<ParameterSet> strict = LoadParameterFileStrictly(path, &error);
    if (strict) {
        FUZZ_CHECK(*strict == opened && InControlRanges(opened));
    } else {
        FUZZ_CHECK(error.size() > path.size() && error.compare(0, path.size(), path) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (ScratchFolder() / "set.VXR").string();
    WriteBytes(path, data, size);

    // The file reader sees exactly what the text parser sees.
    const IniStore loaded(path);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(loaded.Text() == IniStore::FromText(bytes).Text());

    // Values come back as stored; the controls then clamp them, and clamping twice changes nothing.
    const ParameterSet set = ReadParameterKeys(loaded);
    const ParameterSet shown = ClampedToControls(set);
    FUZZ_CHECK(InControlRanges(shown));
    FUZZ_CHECK(shown.reverse == set.reverse && shown.rotationMode == set.rotationMode &&
               shown.slave == set.slave && shown.offset == set.offset);
    CheckStrictLoad(path, set);

    // Saved over the fuzzed file and loaded again, the set is the same, whatever 32-bit values it
    // holds, and the file holds the store's normal form (nothing of the old content survives).
    std::string error;
    FUZZ_CHECK(TrySaveParameterFile(path, set, &error) == SaveResult::Saved);
    const std::string saved = FileBytes(path);
    const IniStore reloaded = IniStore::FromText(saved);
    FUZZ_CHECK(ReadParameterKeys(reloaded) == set);
    FUZZ_CHECK(reloaded.Text() == saved);
    // A saved file holds every key, so only a value out of range keeps the strict loader from it.
    std::string strictError;
    FUZZ_CHECK(LoadParameterFileStrictly(path, &strictError).has_value() == InControlRanges(set));
    return 0;
}
