#include "core/platform/PortRegister.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

namespace {

struct Family {
    std::string_view prefix;
    std::int32_t first; // COM number of <prefix>0
    std::int32_t last;  // last COM number of the block
};

constexpr std::array<Family, 6> kFamilies{{
    {"ttyS", 1, 99},
    {"ttyUSB", 100, 199},
    {"ttyACM", 200, 299},
    {"ttyAMA", 300, 399},
    {"ttyXRUSB", 400, 499},
    {"rfcomm", 500, 599},
}};

constexpr std::int32_t kByDeviceNumberBase = 100000;
constexpr std::int64_t kMinorsPerMajor = 1000;

struct NumberedPort {
    std::int32_t number;
    QString devicePath;
};

// The register is read again each time the port list drops down: a complaint about the same
// entry or device is worth one line per run, not one per drop-down.
void ReportOnce(const QString& line) {
    static std::mutex mutex;
    static std::set<QString> reported;
    const std::lock_guard lock(mutex);
    if (reported.insert(line).second)
        std::fprintf(stderr, "varnello: %s\n", line.toLocal8Bit().constData());
}

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Decimal digits only, no sign or blanks; values beyond 32 bits saturate (callers check range).
std::optional<std::int64_t> ParseDigits(QStringView digits) {
    if (digits.isEmpty())
        return std::nullopt;
    constexpr std::int64_t kSaturated = std::int64_t{1} << 32;
    std::int64_t value = 0;
    for (const QChar c : digits) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = std::min(value * 10 + (c.unicode() - u'0'), kSaturated);
    }
    return value;
}

// "ttyUSB12" -> {"ttyUSB", 12}; the number is absent when the name does not end in digits.
struct SplitName {
    QStringView prefix;
    std::optional<std::int64_t> index;
};

SplitName Split(const QString& name) {
    qsizetype digitsAt = name.size();
    while (digitsAt > 0 && IsAsciiDigit(name[digitsAt - 1]))
        --digitsAt;
    return {QStringView(name).left(digitsAt), ParseDigits(QStringView(name).mid(digitsAt))};
}

QString ReadAttribute(const QString& entryDir, const char* name) {
    QFile file(entryDir + u'/' + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// A ttyS entry exists for every legacy port slot; only a probed UART has a type other than 0.
bool UartAnswers(const QString& entryDir) {
    bool ok = false;
    const int type = ReadAttribute(entryDir, "type").toInt(&ok);
    return ok && type != 0;
}

std::optional<std::int32_t> NumberByFamily(const SplitName& split) {
    if (!split.index)
        return std::nullopt;
    for (const Family& family : kFamilies) {
        if (split.prefix != QLatin1String(family.prefix.data(), family.prefix.size()))
            continue;
        if (*split.index > family.last - family.first)
            return std::nullopt;
        return family.first + static_cast<std::int32_t>(*split.index);
    }
    return std::nullopt;
}

std::optional<std::int32_t> NumberByDevice(const QString& entryDir) {
    const QString dev = ReadAttribute(entryDir, "dev");
    const qsizetype colon = dev.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const auto major = ParseDigits(QStringView(dev).left(colon));
    const auto minor = ParseDigits(QStringView(dev).mid(colon + 1));
    if (!major || !minor || *minor >= kMinorsPerMajor)
        return std::nullopt;
    const std::int64_t number = kByDeviceNumberBase + *major * kMinorsPerMajor + *minor;
    if (number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::optional<std::vector<NumberedPort>> SysfsPorts(const QString& sysfsTtyDir,
                                                    const QString& devDir) {
    const QFileInfo dirInfo(sysfsTtyDir);
    if (!dirInfo.isDir() || !dirInfo.isReadable())
        return std::nullopt;
    // The entries are links to the devices' directories; Unsorted, then byte order, so the list
    // does not depend on the locale.
    QStringList names =
        QDir(sysfsTtyDir)
            .entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Unsorted);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });

    std::vector<NumberedPort> ports;
    for (const QString& name : names) {
        const QString entryDir = sysfsTtyDir + u'/' + name;
        if (!QFileInfo::exists(entryDir + QLatin1String("/device")))
            continue;
        const SplitName split = Split(name);
        if (split.prefix == QLatin1String("ttyS") && split.index && !UartAnswers(entryDir))
            continue;
        // sysfs spells a "/" in a device name as "!".
        const QString devicePath = devDir + u'/' + QString(name).replace(u'!', u'/');
        auto number = NumberByFamily(split);
        if (!number)
            number = NumberByDevice(entryDir);
        if (!number) {
            ReportOnce(QStringLiteral("%1: no COM number by the naming rule; give it one in "
                                      "VARNELLO_PORTS")
                           .arg(devicePath));
            continue;
        }
        ports.push_back({*number, devicePath});
    }
    return ports;
}

void ReportEntry(const QString& entry, const QString& reason) {
    ReportOnce(QStringLiteral("VARNELLO_PORTS: ignoring \"%1\": %2").arg(entry, reason));
}

std::optional<NumberedPort> ParseExtraPort(const QString& entry) {
    const qsizetype equals = entry.indexOf(u'=');
    if (equals < 0) {
        ReportEntry(entry, QStringLiteral("no \"=\" in it"));
        return std::nullopt;
    }
    const QString name = entry.left(equals).trimmed();
    const QString path = entry.mid(equals + 1).trimmed();
    if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        ReportEntry(entry, QStringLiteral("the name does not start with COM"));
        return std::nullopt;
    }
    const auto number = ParseDigits(QStringView(name).mid(3));
    if (!number) {
        ReportEntry(entry, QStringLiteral("no port number after COM"));
        return std::nullopt;
    }
    if (*number < 1 || *number > std::numeric_limits<std::int32_t>::max()) {
        ReportEntry(entry, *number < 1 ? QStringLiteral("port number must be 1 or more")
                                       : QStringLiteral("port number too large"));
        return std::nullopt;
    }
    if (path.isEmpty()) {
        ReportEntry(entry, QStringLiteral("no device path after \"=\""));
        return std::nullopt;
    }
    return NumberedPort{static_cast<std::int32_t>(*number), path};
}

std::vector<std::pair<QString, NumberedPort>> ExtraPorts(const QString& text) {
    std::vector<std::pair<QString, NumberedPort>> ports;
    for (const QString& part : text.split(u';')) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        if (auto port = ParseExtraPort(entry))
            ports.emplace_back(entry, std::move(*port));
    }
    return ports;
}

std::optional<std::vector<NumberedPort>> AllPorts(const QString& sysfsTtyDir, const QString& devDir,
                                                  const QString& extraPorts) {
    const auto extras = ExtraPorts(extraPorts);
    auto ports = SysfsPorts(sysfsTtyDir, devDir);
    if (!ports && extras.empty())
        return std::nullopt;
    if (!ports)
        ports.emplace();
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        const std::int32_t number = it->second.number;
        const bool givenAgain = std::any_of(it + 1, extras.end(), [number](const auto& later) {
            return later.second.number == number;
        });
        if (givenAgain) {
            ReportEntry(it->first, QStringLiteral("COM%1 is given again later").arg(number));
            continue;
        }
        const auto same =
            std::find_if(ports->begin(), ports->end(),
                         [number](const NumberedPort& p) { return p.number == number; });
        if (same != ports->end())
            same->devicePath = it->second.devicePath;
        else
            ports->push_back(it->second);
    }
    return ports;
}

} // namespace

PortRegister::PortRegister(QString sysfsTtyDir, QString devDir, QString extraPorts)
    : sysfsTtyDir_(std::move(sysfsTtyDir)), devDir_(std::move(devDir)),
      extraPorts_(std::move(extraPorts)) {}

PortRegister PortRegister::FromSystem() {
    return PortRegister(QStringLiteral("/sys/class/tty"), QStringLiteral("/dev"),
                        qEnvironmentVariable("VARNELLO_PORTS"));
}

std::optional<std::vector<RegisteredPort>> PortRegister::Ports() const {
    const auto ports = AllPorts(sysfsTtyDir_, devDir_, extraPorts_);
    if (!ports)
        return std::nullopt;
    std::vector<RegisteredPort> list;
    list.reserve(ports->size());
    for (const NumberedPort& port : *ports)
        list.push_back({QStringLiteral("COM%1").arg(port.number), port.devicePath});
    return list;
}

std::string PortRegister::DevicePathFor(std::int32_t portNo) const {
    const auto ports = AllPorts(sysfsTtyDir_, devDir_, extraPorts_);
    if (!ports)
        return {};
    for (const NumberedPort& port : *ports) {
        if (port.number == portNo)
            return QFile::encodeName(port.devicePath).toStdString();
    }
    return {};
}
