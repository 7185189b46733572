#include "apps/tessel/JsonLines.h"

#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessel_tool {
namespace {

using Json = nlohmann::json;

// A character iterator that counts the line breaks it has passed, so the parser's events
// can be given the line they were read on.
class LineCountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    LineCountingIterator(const char* at, int* line) : at_(at), line_(line) {}
    reference operator*() const { return *at_; }
    LineCountingIterator& operator++() {
        if (*at_ == '\n')
            ++*line_;
        ++at_;
        return *this;
    }
    bool operator==(const LineCountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const LineCountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    int* line_;
};

// Records the line of each key and array element as the parser reads it.
class LineRecorder : public nlohmann::json_sax<Json> {
  public:
    LineRecorder(const int* line, std::map<std::string, int>& lines) : line_(line), lines_(lines) {}

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& key) override {
        frames_.back().token = JsonPointerToken(key);
        lines_[Pointer()] = *line_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Frame {
        bool array;
        std::size_t index = 0;
        std::string token;
    };

    std::string Pointer() const {
        std::string pointer;
        for (const Frame& frame : frames_)
            pointer += "/" + (frame.array ? std::to_string(frame.index) : frame.token);
        return pointer;
    }
    // An array element's line is where it starts.
    void Starting() {
        if (!frames_.empty() && frames_.back().array)
            lines_[Pointer()] = *line_;
    }
    void Done() {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
    }
    bool Value() {
        Starting();
        Done();
        return true;
    }
    bool Open(bool array) {
        Starting();
        frames_.push_back({array});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        Done();
        return true;
    }

    const int* line_;
    std::map<std::string, int>& lines_;
    std::vector<Frame> frames_;
};

}  // namespace

std::string JsonPointerToken(std::string token) {
    std::string escaped;
    for (const char c : token)
        escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return escaped;
}

std::map<std::string, int> JsonLines(std::string_view text) {
    std::map<std::string, int> lines;
    int line = 1;
    LineRecorder recorder(&line, lines);
    const char* begin = text.data();
    if (!Json::sax_parse(LineCountingIterator(begin, &line),
                         LineCountingIterator(begin + text.size(), &line), &recorder))
        lines.clear();
    return lines;
}

}  // namespace tessel_tool
