/*
 * Picks the path of a settings file: beside the executable if the user may write to that folder,
 * otherwise in a varnello folder under the user's configuration directory. The choice is made
 * again at each call, so it can change with the folder's permissions.
 */
#include "varnello/platform/SettingsLocation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace varnello {

namespace {

// The folder of the running executable; "" when the system does not say.
std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().native();
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string SettingsFilePath(const std::string& fileName) {
    const std::string programFolder = ProgramFolder();
    if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0)
        return (std::filesystem::path(programFolder) / fileName).native();
    std::filesystem::path configHome = Environment("XDG_CONFIG_HOME");
    if (!configHome.is_absolute()) { // a relative value is to be ignored
        const std::string home = Environment("HOME");
        // With neither variable usable the folder becomes /.config/varnello.
        configHome = std::filesystem::path(home.empty() ? "/" : home) / ".config";
    }
    const std::filesystem::path folder = configHome / "varnello";
    // Takes the error so that nothing is thrown; the path is returned even when the folder could
    // not be made.
    std::error_code notCreated;
    std::filesystem::create_directories(folder, notCreated);
    return (folder / fileName).native();
}

} // namespace varnello
