#include "cli/CliOutput.h"

#include "cli/Progress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Around the progress line, which may stand on the same terminal.
void Write(std::FILE* stream, const std::string& line) {
    StandardErrorProgress().Around([&] {
        std::fputs((line + '\n').c_str(), stream);
        std::fflush(stream);
    });
}

// The parameter file's switches, 0 or 1 in text.
bool IsSwitch(const std::string& key) {
    return key == "SLAVE" || key == "REVERSE" || key == "KRKR";
}

std::string JsonKey(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

} // namespace

nlohmann::json CliOutput::RecordJson(const CliRecord& record) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : record) {
        if (IsSwitch(key))
            object[JsonKey(key)] = value != 0;
        else
            object[JsonKey(key)] = value;
    }
    return object;
}

void CliOutput::Record(const CliRecord& record) const {
    if (FJson) {
        Document(RecordJson(record));
        return;
    }
    for (const auto& [key, value] : record)
        Line(key + '=' + std::to_string(value));
}

void CliOutput::Document(nlohmann::json object) const {
    FDocument = std::move(object);
}

void CliOutput::Finish() const {
    if (FDocument)
        JsonLine(*FDocument);
    FDocument.reset();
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
    if (!FJson)
        return;
    nlohmann::json object = FDocument ? *FDocument : nlohmann::json::object();
    object["error"] = text;
    object["exit"] = exitStatus;
    FDocument = std::move(object);
    Finish();
}
