#include "cli/CliOutput.h"

#include <QJsonDocument>
#include <cstdio>

namespace {
void Write(std::FILE* stream, const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}
} // namespace

void CliOutput::Record(const CliRecord& record) const {
    if (FJson) {
        QJsonObject object;
        for (const auto& [key, value] : record)
            object.insert(key, static_cast<qint64>(value));
        JsonLine(object);
        return;
    }
    for (const auto& [key, value] : record)
        Line(QStringLiteral("%1=%2").arg(key).arg(value));
}

void CliOutput::JsonLine(const QJsonObject& object) const {
    Line(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void CliOutput::Line(const QString& text) const {
    Write(stdout, text);
}

void CliOutput::Note(const QString& text) {
    Write(stderr, QStringLiteral("varnello-cli: ") + text);
}

void CliOutput::Error(int exitStatus, const QString& text) const {
    Note(text);
    if (FJson)
        JsonLine({{QStringLiteral("error"), text}, {QStringLiteral("exit"), exitStatus}});
}
