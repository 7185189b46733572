#include "apps/tessel/TestReport.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/script/LuaState.h"

namespace tessel_tool {
namespace {

constexpr const char kOutputModule[] = "tessel.test.output";
constexpr const char kResultsModule[] = "tessel.test.results";

std::string StringField(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    std::string value;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        value.assign(text, length);
    }
    lua_pop(L, 1);
    return value;
}

// Text for XML content and attribute values (where a line break is kept as a character
// reference); control characters other than tab and line breaks cannot appear in XML 1.0
// and become '?'.
std::string Xml(const std::string& text, bool attribute = false) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
                    out += '?';
                else
                    out += c;
        }
    }
    return out;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

void TestReport::Run(script::LuaState& state, const std::string& file, const char* driver) {
    lua_State* L = state.L();
    const int top = lua_gettop(L);
    files_.push_back(file);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    const int handler = lua_gettop(L);
    if (luaL_loadbuffer(L, driver, std::char_traits<char>::length(driver), "=tessel test") != 0)
        throw std::logic_error(lua_tostring(L, -1));
    lua_pushlstring(L, file.data(), file.size());
    lua_pushstring(L, kOutputModule);
    const bool ran = lua_pcall(L, 2, 0, handler) == 0;
    std::string failure = ran ? "" : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "an error");
    lua_settop(L, top);

    const std::size_t before = cases_.size();
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, kResultsModule);
    if (lua_istable(L, -1)) {
        const int results = lua_gettop(L);
        const int count = static_cast<int>(lua_objlen(L, results));
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, results, i);
            const int entry = lua_gettop(L);
            Case result{file,
                        StringField(L, entry, "name"),
                        StringField(L, entry, "status"),
                        StringField(L, entry, "message"),
                        StringField(L, entry, "trace"),
                        0};
            lua_getfield(L, entry, "seconds");
            result.seconds = lua_tonumber(L, -1);
            cases_.push_back(std::move(result));
            lua_settop(L, entry - 1);
        }
    }
    lua_settop(L, top);
    if (!failure.empty() || cases_.size() == before)
        FileFailed(file, failure.empty() ? "the file ran no test" : failure);
}

void TestReport::FileFailed(const std::string& file, const std::string& why) {
    if (std::find(files_.begin(), files_.end(), file) == files_.end())
        files_.push_back(file);
    std::printf("%s: error: %s\n", file.c_str(), why.c_str());
    std::fflush(stdout);
    cases_.push_back({file, file, "error", why, "", 0});
}

bool TestReport::allPassed() const {
    return std::all_of(cases_.begin(), cases_.end(), [](const Case& c) {
        return c.status == "success" || c.status == "pending";
    });
}

void TestReport::PrintTotals(std::ostream& out) const {
    std::map<std::string, int> counts;
    for (const Case& c : cases_)
        ++counts[c.status];
    out << "tessel: test: " << files_.size() << (files_.size() == 1 ? " file, " : " files, ")
        << counts["success"] << " passed, " << counts["failure"] << " failed, " << counts["error"]
        << " errors, " << counts["pending"] << " pending\n";
}

void TestReport::WriteJUnit(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    std::map<std::string, int> failures, errors, skipped, tests;
    std::map<std::string, double> time;
    int allFailures = 0, allErrors = 0;
    double allTime = 0;
    for (const Case& c : cases_) {
        ++tests[c.file];
        time[c.file] += c.seconds;
        allTime += c.seconds;
        if (c.status == "failure")
            ++failures[c.file], ++allFailures;
        else if (c.status == "error")
            ++errors[c.file], ++allErrors;
        else if (c.status == "pending")
            ++skipped[c.file];
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"tessel test\" tests=\"" << cases_.size() << "\" failures=\""
        << allFailures << "\" errors=\"" << allErrors << "\" time=\"" << Seconds(allTime)
        << "\">\n";
    for (const std::string& file : files_) {
        out << "  <testsuite name=\"" << Xml(file, true) << "\" tests=\"" << tests[file]
            << "\" failures=\"" << failures[file] << "\" errors=\"" << errors[file]
            << "\" skipped=\"" << skipped[file] << "\" time=\"" << Seconds(time[file]) << "\">\n";
        for (const Case& c : cases_) {
            if (c.file != file)
                continue;
            out << "    <testcase classname=\"" << Xml(file, true) << "\" name=\""
                << Xml(c.name, true) << "\" time=\"" << Seconds(c.seconds) << "\"";
            if (c.status == "success") {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            if (c.status == "pending")
                out << "      <skipped/>\n";
            else
                out << "      <" << c.status << " message=\"" << Xml(c.message, true) << "\">"
                    << Xml(c.trace) << "</" << c.status << ">\n";
            out << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace tessel_tool
