// For the benchmarks that run the real window: the window with its port COM77 open to a link
// that varnello-sim serves, its settings file in a folder of the benchmark's own.
#pragma once

#include "window/form/Varnello15_u.h"
#include "window/qt/QtWidgetSet.h"

#include <QTemporaryDir>
#include <memory>

// The window, shown (offscreen) with COM77 open; empty, with the caption in `why`, when the port
// did not open. `registerReads`, when given, counts the window's reads of its port register: one
// for each opening of the port.
inline std::unique_ptr<TForm1> WindowOnLink(const QTemporaryDir& settings, const QString& link,
                                            QString* why, long* registerReads = nullptr) {
    const std::string ports = (QStringLiteral("COM77=") + link).toStdString();
    const std::string noSysfs = settings.filePath(QStringLiteral("no-sysfs")).toStdString();
    auto form = std::make_unique<TForm1>(std::vector<std::string>{"varnello"}, TForm1::StartUp::Run,
                                         Form1Environment{settings.path().toStdString(),
                                                          [noSysfs, ports, registerReads] {
                                                              if (registerReads != nullptr)
                                                                  ++*registerReads;
                                                              return varnello::PortRegister(
                                                                  noSysfs, "/dev", ports);
                                                          },
                                                          {}});
    form->Window->Show();
    form->CommPort->SetItemIndex(form->CommPort->IndexOf("COM77"));
    form->CommPortCloseUp();
    if (form->Window->Caption() == "Varnello for QLX3.0 V1.5 [COM77 OK]")
        return form;
    *why = QString::fromStdString(form->Window->Caption());
    return {};
}
