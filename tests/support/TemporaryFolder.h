// Test helper without Qt: a folder of its own under the system's temporary folder, removed with
// everything in it at the end, and whole-file reads and writes in bytes. Paths are std::string in
// the core's file-name encoding: UTF-8 on Windows, where they are joined with "\".
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The std::filesystem path of a path in the core's encoding. On Windows a plain std::string would
// be read in the ANSI code page, which cannot name every file.
inline std::filesystem::path SystemPathOf(std::string_view path) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
    return std::filesystem::path(path);
#endif
}

inline std::string CorePathOf(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.native();
#endif
}

// A device that every machine of the system has, for tests of what must refuse a device.
#ifdef _WIN32
inline constexpr const char* kDeviceName = "NUL";
#else
inline constexpr const char* kDeviceName = "/dev/null";
#endif

class TemporaryFolder {
public:
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

    TemporaryFolder() {
        std::mt19937_64 engine{std::random_device{}()};
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = base / ("varnello-test-" + std::to_string(engine()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path_ = CorePathOf(candidate.lexically_normal());
        }
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(SystemPathOf(path_), ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool IsValid() const {
        return !path_.empty();
    }
    const std::string& Path() const {
        return path_;
    }
    std::string PathOf(std::string_view name) const {
        return path_ + kSeparator + std::string(name);
    }
    // The names in the folder, hidden ones included, in byte order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(SystemPathOf(path_)))
            names.push_back(CorePathOf(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

// The whole file, or "<missing>" when it cannot be opened (so that a comparison fails clearly).
inline std::string FileContents(const std::string& path) {
    std::ifstream file(SystemPathOf(path), std::ios::binary);
    if (!file)
        return "<missing>";
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file with exactly these bytes.
[[nodiscard]] inline bool WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(SystemPathOf(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}
