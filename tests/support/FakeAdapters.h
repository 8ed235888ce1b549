// Serial adapters with identities for pseudo-terminals: a folder that stands in for the system's
// root (VARNELLO_DEVICE_ROOT), where a /dev/serial/by-id link and a sysfs tty entry with a USB
// serial number lead to each pseudo-terminal, as udev and the kernel show a USB adapter.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FakeAdapters {
public:
    // Makes the folder `root` and points the lookup at it until the object goes.
    explicit FakeAdapters(std::string root) : FRoot(std::move(root)) {
        std::filesystem::create_directories(FRoot + "/dev/serial/by-id");
        ::setenv("VARNELLO_DEVICE_ROOT", FRoot.c_str(), 1);
    }
    ~FakeAdapters() { ::unsetenv("VARNELLO_DEVICE_ROOT"); }
    FakeAdapters(const FakeAdapters&) = delete;
    FakeAdapters& operator=(const FakeAdapters&) = delete;

    // The device `link` leads to becomes the adapter with the USB serial number `serial`.
    void Give(const std::string& link, const std::string& serial) const {
        namespace fs = std::filesystem;
        const fs::path device = fs::canonical(link);
        const std::string usb = FRoot + "/sys/devices/usb1/" + serial;
        fs::create_directories(usb + "/" + serial + ":1.0");
        std::ofstream(usb + "/serial") << serial << "\n";
        std::ofstream(usb + "/idVendor") << "0403\n";
        const std::string tty = FRoot + "/sys/class/tty/" + device.filename().string();
        fs::create_directories(tty);
        fs::create_symlink(usb + "/" + serial + ":1.0", tty + "/device");
        fs::create_symlink(device, ByIdOf(serial));
    }
    std::string ByIdOf(const std::string& serial) const {
        return FRoot + "/dev/serial/by-id/usb-Maker_Cable_" + serial + "-if00";
    }

    // The adapters come up in the other order: each link now leads to the other's device.
    static void Swap(const std::string& a, const std::string& b) {
        namespace fs = std::filesystem;
        const fs::path toA = fs::read_symlink(a), toB = fs::read_symlink(b);
        fs::remove(a);
        fs::remove(b);
        fs::create_symlink(toB, a);
        fs::create_symlink(toA, b);
    }

private:
    std::string FRoot;
};
