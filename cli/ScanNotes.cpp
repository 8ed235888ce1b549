#include "cli/ScanNotes.h"

#include <map>
#include <utility>

QStringList SharedIdNotes(const std::vector<FoundServo>& found) {
    std::map<std::pair<QString, int>, QStringList> rates;
    for (const FoundServo& servo : found)
        rates[{servo.port.name, servo.id}] << QString::number(servo.rate);
    QStringList notes;
    for (const auto& [key, list] : rates)
        if (list.size() > 1)
            notes << QStringLiteral("%1: ID %2 answers at %3 bit/s")
                         .arg(key.first)
                         .arg(key.second)
                         .arg(list.join(QStringLiteral(" and ")));
    return notes;
}
