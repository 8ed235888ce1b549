// What varnello-cli prints. Results go to standard output: as "KEY=value" lines (or, for lists,
// one line an item), or with --json as JSON. Warnings, progress and errors go to standard error
// as one line each, starting "varnello-cli: ". Every line is flushed at once, so that a script
// reading a watch sees each sample as it comes. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

// A result of named whole numbers, in the order they are shown.
using CliRecord = std::vector<std::pair<std::string, std::int64_t>>;

class CliOutput {
public:
    explicit CliOutput(bool json) : FJson(json) {}

    bool Json() const { return FJson; }
    // "KEY=value" lines, or one JSON object with the same keys.
    void Record(const CliRecord& record) const;
    // One JSON object on a line of its own (--json).
    void JsonLine(const nlohmann::json& object) const;
    // One line of text on standard output.
    void Line(const std::string& text) const;
    // One line on standard error.
    static void Note(const std::string& text);
    // The one line on standard error that says why the command failed; with --json, also an
    // object {"error": text, "exit": status} on standard output.
    void Error(int exitStatus, const std::string& text) const;

private:
    bool FJson;
};
