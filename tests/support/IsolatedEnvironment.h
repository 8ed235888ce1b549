// Test helper: a window environment that touches nothing shared. The settings file lives in a
// temporary folder of its own, and the port register lists only the ports the test gives (none
// by default, which reads as a register that cannot be read).
#pragma once

#include "window/form/Varnello15_u.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

class IsolatedEnvironment {
public:
    // `ports` in the form of VARNELLO_PORTS; it can be changed later to make ports come and go.
    explicit IsolatedEnvironment(QString ports = {}) : FPorts(std::make_shared<QString>(ports)) {}

    Form1Environment Get(std::shared_ptr<varnello::PortDriver> driver = {}) const {
        const std::string noSysfs = FDir.filePath(QStringLiteral("no-sysfs")).toStdString();
        return {FDir.path().toStdString(),
                [noSysfs, ports = FPorts] {
                    return varnello::PortRegister(noSysfs, "/dev", ports->toStdString());
                },
                std::move(driver)};
    }
    void SetPorts(const QString& ports) { *FPorts = ports; }

    QString SettingsFile() const { return FDir.filePath(QStringLiteral("Varnello.ini")); }
    QByteArray Settings() const {
        QFile file(SettingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void WriteSettings(const QByteArray& text) const {
        QFile file(SettingsFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

private:
    QTemporaryDir FDir;
    std::shared_ptr<QString> FPorts;
};
