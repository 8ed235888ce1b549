// The shape check before the parser: which arguments it takes for options, what it lets through
// as values and plain arguments, and the words of each refusal.
#include "varnello/platform/ArgumentShapes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace varnello;

namespace {

const std::vector<OptionShape> kShapes = {
    {"help", 'h', nullptr}, {"json", '\0', nullptr}, {"port", '\0', "P"}, {"output", 'o', "FILE"}};

TEST(ArgumentShapes, LetsThroughWhatTheParserTakesAsItMeansIt) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"read", "--json", "-h", "--help"},
        {"--port", "COM9", "--port=COM9", "-o", "x", "-ox", "--output=x", "-o=x"},
        // An option takes the next argument as its value, whatever it looks like.
        {"--port", "--frob", "-o", "-hh", "--output", "--"},
        {"--port=", "COM9"},
        // Negative numbers and arguments that no option's name can start are plain arguments.
        {"move", "-5", "---x", "-!", "-", "-- x"},
        // Nothing after "--" is an option.
        {"--", "--frob", "--help=1", "-hh", "--port"},
    };
    for (const auto& line : lines) {
        const auto error = ArgumentShapeError(line, kShapes);
        EXPECT_FALSE(error) << *error;
    }
}

TEST(ArgumentShapes, RefusesTheFirstArgumentOfAnotherShapeInItsOwnWords) {
    const struct {
        std::vector<std::string> line;
        const char* says;
    } refusals[] = {
        {{"--frob"}, "Unknown option '--frob' (see --help)"},
        {{"read", "-x", "--frob"}, "Unknown option '-x' (see --help)"},
        {{"--help-all"}, "Unknown option '--help-all' (see --help)"},
        {{"-jh"}, "Unknown option '-jh' (see --help)"},
        {{"--help=1"}, "--help takes no value, not \"--help=1\""},
        {{"--json="}, "--json takes no value, not \"--json=\""},
        {{"--help=7777777773777777777", "--help=7777777773777777777"},
         "--help takes no value, not \"--help=7777777773777777777\""},
        {{"-hh"}, "-h takes no value and stands alone, not \"-hh\" (see --help)"},
        {{"-h1"}, "-h takes no value and stands alone, not \"-h1\" (see --help)"},
        {{"--port"}, "--port needs a value: --port P (see --help)"},
        {{"read", "--port="}, "--port needs a value: --port P (see --help)"},
        {{"read", "-o"}, "-o needs a value: -o FILE (see --help)"},
        {{"--port", "COM9", "--output"}, "--output needs a value: --output FILE (see --help)"},
        // A "--" taken as a value ends no options.
        {{"--port", "--", "--help=1"}, "--help takes no value, not \"--help=1\""},
    };
    for (const auto& r : refusals) {
        const auto error = ArgumentShapeError(r.line, kShapes);
        ASSERT_TRUE(error) << r.says;
        EXPECT_EQ(*error, r.says);
    }
}

// A parser as the wrapper calls it: it records what it was given and refuses on request.
struct RecordingParser {
    struct Refusal {};
    bool refuse = false;
    std::vector<std::vector<std::string>> parsed;
    void parse(const std::vector<std::string>& arguments) {
        parsed.push_back(arguments);
        if (refuse)
            throw Refusal{};
    }
};

TEST(ParseShapedLine, ParsesOnlyAShapedLineLastArgumentFirst) {
    RecordingParser parser;
    EXPECT_EQ(
        ParseShapedLine<RecordingParser::Refusal>(parser, {"read", "--port", "COM9"}, kShapes),
        std::nullopt);
    ASSERT_EQ(parser.parsed.size(), 1u);
    EXPECT_EQ(parser.parsed[0], (std::vector<std::string>{"COM9", "--port", "read"}));

    const auto refused = ParseShapedLine<RecordingParser::Refusal>(parser, {"--frob"}, kShapes);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, ArgumentShapeError({"--frob"}, kShapes));
    EXPECT_EQ(parser.parsed.size(), 1u); // the parser never saw it
}

TEST(ParseShapedLine, AParserRefusalIsTheProgramsOwnLine) {
    RecordingParser parser;
    parser.refuse = true;
    const auto refused = ParseShapedLine<RecordingParser::Refusal>(parser, {"read"}, kShapes);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, kUnreadCommandLine);
}

} // namespace
