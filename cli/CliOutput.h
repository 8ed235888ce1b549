// What varnello-cli prints. Results go to standard output: as "KEY=value" lines (or, for lists,
// one line an item), or with --json as one JSON document a run. Warnings, progress and errors go
// to standard error as one line each, starting "varnello-cli: ". Every line is flushed at once,
// so that a script reading a watch sees each sample as it comes. Texts are UTF-8.
//
// JSON keys are the text keys in lower case (LIM_L is "lim_l"), the lists' keys lower-case
// snake_case too; a switch (SLAVE, REVERSE, KRKR) is a boolean, every other value a number.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A result of named whole numbers, in the order they are shown.
using CliRecord = std::vector<std::pair<std::string, std::int64_t>>;

class CliOutput {
public:
    explicit CliOutput(bool json) : FJson(json) {}

    bool Json() const { return FJson; }
    // "KEY=value" lines, or the run's JSON document with the same keys in JSON's spelling.
    void Record(const CliRecord& record) const;
    // The record as the JSON document holds it.
    static nlohmann::json RecordJson(const CliRecord& record);
    // The run's one JSON document (--json). It is held until Finish, so that a failure after it
    // goes into it rather than into a second document.
    void Document(nlohmann::json object) const;
    // Prints the document held, if any.
    void Finish() const;
    // One JSON object on a line of its own, at once (--json; a watch's samples).
    void JsonLine(const nlohmann::json& object) const;
    // One line of text on standard output.
    void Line(const std::string& text) const;
    // One line on standard error.
    static void Note(const std::string& text);
    // The one line on standard error that says why the command failed; with --json, also "error"
    // (the text) and "exit" (the status) on standard output: in the document held, or as an
    // object of their own.
    void Error(int exitStatus, const std::string& text) const;

private:
    bool FJson;
    mutable std::optional<nlohmann::json> FDocument;
};

// "1 place", "2 places".
inline std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}
