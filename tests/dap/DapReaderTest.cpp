// The framing of debug adapter messages: whole, split and joined frames, and the inputs
// that break a stream for good.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/debug/DapReader.h"

namespace script::debug {
namespace {

std::string Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Feeds `input` in pieces of `piece` bytes and collects every message until the reader
// wants more or breaks.
struct Collected {
    std::vector<std::string> messages;
    std::string error;
};

Collected Collect(const std::string& input, std::size_t piece) {
    DapReader reader;
    Collected collected;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.Feed(std::string_view(input).substr(at, piece));
        while (true) {
            DapReader::Result result = reader.Next();
            if (result.status == DapReader::Status::Message)
                collected.messages.push_back(result.body);
            if (result.status == DapReader::Status::Broken)
                collected.error = result.error;
            if (result.status != DapReader::Status::Message)
                break;
        }
        if (!collected.error.empty())
            break;
    }
    return collected;
}

struct FramingCase {
    const char* name;
    std::string input;
    std::vector<std::string> messages;
    std::string error;  // a part of the error text, "" when the stream stays whole
};

TEST(DapReaderTest, SplitsFramesAndRefusesBrokenOnes) {
    const FramingCase cases[] = {
        {"one frame", Frame(R"({"a":1})"), {R"({"a":1})"}, ""},
        {"two frames back to back", Frame("{}") + Frame("[1]"), {"{}", "[1]"}, ""},
        {"other headers and any case",
         "Content-Type: application/json\r\ncontent-length:  2 \r\n\r\n{}",
         {"{}"},
         ""},
        {"an empty body", Frame(""), {""}, ""},
        {"a frame not yet complete", "Content-Length: 10\r\n\r\n{}", {}, ""},
        {"a length over the limit", "Content-Length: 4194305\r\n\r\n", {}, "exceeds the limit"},
        {"a length past any integer",
         "Content-Length: 99999999999999999999999\r\n\r\n",
         {},
         "exceeds the limit"},
        {"a length that is no number", "Content-Length: 12a\r\n\r\n", {}, "not a number"},
        {"a negative length", "Content-Length: -1\r\n\r\n", {}, "not a number"},
        {"no length header", "X: 1\r\n\r\n{}", {}, "without Content-Length"},
        {"a line without a colon", "hello\r\n\r\n", {}, "without a colon"},
        {"a header that never ends", std::string(2000, 'x'), {}, "header block over"},
        {"a frame after a broken one", "bad\r\n\r\n" + Frame("{}"), {}, "without a colon"},
    };
    for (const FramingCase& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.input.size() + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Collected collected = Collect(c.input, piece);
            EXPECT_EQ(collected.messages, c.messages);
            if (c.error.empty())
                EXPECT_EQ(collected.error, "");
            else
                EXPECT_NE(collected.error.find(c.error), std::string::npos) << collected.error;
        }
}

TEST(DapReaderTest, JsonDepthCountsBracketsOutsideStrings) {
    const struct {
        std::string text;
        int limit;
        bool within;
    } cases[] = {
        {R"({"a":[1,{"b":2}]})", 3, true},
        {R"({"a":[1,{"b":2}]})", 2, false},
        {R"({"a":"[[[[[[[["})", 1, true},
        {R"({"a":"\"[[[["})", 1, true},
        {std::string(65, '[') + std::string(65, ']'), 64, false},
        {"", 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonDepthWithin(c.text, c.limit), c.within) << c.text;
}

}  // namespace
}  // namespace script::debug
