/*
 * Prints results on standard output and messages on standard error, one flushed line at a time.
 * Write does the output for both streams; records and JSON objects reach it through Line. The JSON
 * flag, fixed at construction, is the only state.
 */
#include "cli/CliOutput.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {
void Write(std::FILE* stream, const std::string& line) {
    std::fputs((line + '\n').c_str(), stream);
    std::fflush(stream);
}
} // namespace

void CliOutput::Record(const CliRecord& record) const {
    if (FJson) {
        // nlohmann::json keeps an object's keys sorted, so the record's own order shows only in
        // the text form.
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, value] : record)
            object[key] = value;
        JsonLine(object);
        return;
    }
    for (const auto& [key, value] : record)
        Line(key + '=' + std::to_string(value));
}

void CliOutput::JsonLine(const nlohmann::json& object) const {
    // A path need not be UTF-8: such bytes are replaced rather than ending the program.
    Line(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void CliOutput::Line(const std::string& text) const {
    Write(stdout, text);
}

void CliOutput::Note(const std::string& text) {
    Write(stderr, "varnello-cli: " + text);
}

void CliOutput::Error(int exitStatus, const std::string& text) const {
    Note(text);
    if (FJson)
        JsonLine({{"error", text}, {"exit", exitStatus}});
}
