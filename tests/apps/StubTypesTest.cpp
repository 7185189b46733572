// Every type name the written stubs use is declared by them, so a language server never
// meets an unknown type.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::ReadText;

const std::set<std::string> kBuiltinTypes = {
    "any",    "nil",      "boolean",       "string", "number", "integer", "function", "table",
    "thread", "userdata", "lightuserdata", "self",   "fun",    "true",    "false",    "unknown",
};

// The type names in one annotation's type text: string literals and the parameter names
// of function types left out.
std::set<std::string> TypeNames(std::string text) {
    text = std::regex_replace(text, std::regex(R"("[^"]*"|`[^`]*`)"), " ");
    text = std::regex_replace(text, std::regex(R"(([A-Za-z_][A-Za-z0-9_]*|\.\.\.)\??\s*:)"), " ");
    std::set<std::string> names;
    const std::regex name(R"([A-Za-z_][A-Za-z0-9_.]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

// The type at the start of an annotation's text, without the name or comment after it
// ("string? kind" -> "string?"); spaces inside a function type or around '|' belong to it.
std::string LeadingType(const std::string& text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '<' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '>' || c == ']') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            const std::size_t next = text.find_first_not_of(' ', i);
            const char before = i > 0 ? text[i - 1] : ' ';
            if (next != std::string::npos &&
                (text[next] == '|' || before == '|' || before == ':' || before == ','))
                continue;
            return text.substr(0, i);
        }
    }
    return text;
}

struct StubTypes {
    std::set<std::string> declared;
    std::map<std::string, std::string> used;  // type name -> where first used
};

void Scan(const std::string& file, const std::string& text, StubTypes& types) {
    // A generic's parameter counts as declared for the whole file (the stubs use "T" alone).
    const std::regex declaration(
        R"(^---@(?:class|enum|alias|generic)\s+([A-Za-z_][A-Za-z0-9_.]*))");
    const std::regex typed(
        R"(^---@(?:param\s+\S+|return|field\s+\S+|type|overload|class\s+[A-Za-z0-9_.]+\s*:|operator\s+\w+)\s*(.*)$)");
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::smatch match;
        if (std::regex_search(line, match, declaration))
            types.declared.insert(match[1]);
        if (!std::regex_search(line, match, typed))
            continue;
        for (const std::string& name : TypeNames(LeadingType(match[1].str())))
            types.used.emplace(name, file + ":" + std::to_string(number) + ": " + line);
    }
}

TEST(StubTypesTest, EveryTypeTheStubsUseIsDeclared) {
    testing::TempDir dir;
    const testing::Outcome outcome =
        testing::RunTessel(dir.path(), "stubs " + (dir.path() / "stubs").string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    StubTypes types;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "stubs"))
        Scan(entry.path().filename().string(), ReadText(entry.path()), types);
    for (const char* runtimeType : {"Vector2", "Vector3", "Vector4", "Quaternion", "EventClass"})
        EXPECT_TRUE(types.declared.contains(runtimeType)) << runtimeType;
    for (const auto& [name, where] : types.used)
        EXPECT_TRUE(kBuiltinTypes.contains(name) || types.declared.contains(name))
            << "undeclared type " << name << " at " << where;
}

// The scan itself: a planted unknown type is found, literals and parameter names are not.
TEST(StubTypesTest, TheScanFindsTypesNotLiteralsOrParameterNames) {
    StubTypes types;
    Scan("T.lua",
         "---@class Known\n"
         "---@param cb fun(self: table?, ok: boolean): Known\n"
         "---@param mode \"Ghost\"|`Spirit`\n"
         "---@return Missing.Type[] result # a comment Ignored\n",
         types);
    EXPECT_TRUE(types.declared.contains("Known"));
    std::set<std::string> used;
    for (const auto& [name, where] : types.used)
        used.insert(name);
    EXPECT_EQ(used, (std::set<std::string>{"Known", "Missing.Type", "boolean", "fun", "table"}));
}

}  // namespace
}  // namespace Tessel
