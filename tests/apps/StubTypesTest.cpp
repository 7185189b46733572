// Every type name the written stubs use is declared by them, so a language server never
// meets an unknown type; every parameter is named and the members a newcomer uses first
// carry their hover text and their callbacks' signatures.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::ReadText;

const std::set<std::string> kBuiltinTypes = {
    "any",    "nil",      "boolean",       "string", "number", "integer", "function", "table",
    "thread", "userdata", "lightuserdata", "self",   "fun",    "true",    "false",    "unknown",
};

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.';
}

// The type names in one annotation's type text: string literals and the parameter names
// of function types ("name:", "name?:", "...:") left out.
std::set<std::string> TypeNames(const std::string& text) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"' || text[i] == '`') {
            const std::size_t close = text.find(text[i], i + 1);
            i = close == std::string::npos ? text.size() : close + 1;
            continue;
        }
        if (!IsNameStart(text[i]) && text.compare(i, 3, "...") != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (text.compare(i, 3, "...") == 0)
            end = i + 3;
        else
            while (end < text.size() && IsNameChar(text[end]))
                ++end;
        std::size_t after = end;
        if (after < text.size() && text[after] == '?')
            ++after;
        while (after < text.size() && text[after] == ' ')
            ++after;
        const bool parameterName = after < text.size() && text[after] == ':';
        if (!parameterName && IsNameStart(text[i]))
            names.insert(text.substr(i, end - i));
        i = end;
    }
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

// The word after `prefix` at the start of line, and where it ends; empty when the line
// does not start so.
std::string WordAfter(const std::string& line, const std::string& prefix, std::size_t& end) {
    if (!line.starts_with(prefix))
        return "";
    std::size_t start = prefix.size();
    while (start < line.size() && line[start] == ' ')
        ++start;
    end = start;
    while (end < line.size() && line[end] != ' ')
        ++end;
    return line.substr(start, end - start);
}

// The text holding the types of an annotation line ("" when it holds none).
std::string TypeText(const std::string& line) {
    std::size_t end = 0;
    for (const char* named : {"---@param", "---@field", "---@operator"})
        if (!WordAfter(line, named, end).empty())
            return line.substr(end);
    for (const char* plain : {"---@return", "---@type", "---@overload"})
        if (line.starts_with(plain))
            return line.substr(std::string(plain).size());
    if (line.starts_with("---@class") && line.find(':') != std::string::npos)
        return line.substr(line.find(':') + 1);
    return "";
}

void Scan(const std::string& file, const std::string& text, StubTypes& types) {
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        std::size_t end = 0;
        // A generic's parameter counts as declared for the whole file.
        for (const char* declaring : {"---@class", "---@enum", "---@alias", "---@generic"}) {
            std::string name = WordAfter(line, declaring, end);
            if (!name.empty() && IsNameStart(name[0]))
                types.declared.insert(name.substr(0, name.find(':')));
        }
        std::string typeText = TypeText(line);
        while (!typeText.empty() && typeText.front() == ' ')
            typeText.erase(0, 1);
        for (const std::string& name : TypeNames(LeadingType(typeText)))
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
    // The walk reads the types the bindings use, value types among them.
    for (const char* usedType : {"Engine.SceneObject", "Vector3", "Tessel.ByteArray"})
        EXPECT_TRUE(types.used.contains(usedType)) << usedType;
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

// The annotation lines above `function <name>(...)` in text, or "" when no such function.
std::string AnnotationsOf(const std::string& text, const std::string& function) {
    const std::size_t at = text.find("\nfunction " + function + "(");
    if (at == std::string::npos)
        return "";
    std::size_t start = at;
    while (start > 0) {
        const std::size_t previous = text.rfind('\n', start - 1);
        const std::size_t lineStart = previous == std::string::npos ? 0 : previous + 1;
        if (text.compare(lineStart, 3, "---") != 0)
            break;
        start = previous == std::string::npos ? 0 : previous;
        if (previous == std::string::npos)
            break;
    }
    return text.substr(start, at - start + 1);
}

TEST(StubTypesTest, ParametersAreNamedAndFirstDayMembersDescribed) {
    testing::TempDir dir;
    const testing::Outcome outcome =
        testing::RunTessel(dir.path(), "stubs " + (dir.path() / "stubs").string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "stubs"))
        files[entry.path().filename().string()] = ReadText(entry.path());

    // No parameter, of a member or of a callback, is left with a made-up name ("arg"
    // and digits as a whole word).
    const auto madeUpAt = [](const std::string& text) -> std::size_t {
        const auto word = [&](std::size_t i) {
            return i < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
        };
        for (std::size_t at = text.find("arg"); at != std::string::npos;
             at = text.find("arg", at + 1)) {
            std::size_t end = at + 3;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end > at + 3 && (at == 0 || !word(at - 1)) && !word(end))
                return at;
        }
        return std::string::npos;
    };
    for (const auto& [name, text] : files) {
        const std::size_t at = madeUpAt(text);
        EXPECT_EQ(at, std::string::npos)
            << name << ": " << text.substr(at > 120 ? at - 120 : 0, 240);
    }

    const struct {
        const char* file;
        const char* function;  // as declared: Class:Method or Class.Static
        const char* parameters;
        std::vector<const char*> annotations;  // lines expected above it
    } members[] = {
        {"Tessel.lua",
         "Tessel.CSTimer:SetupCoolDown",
         "taskName, totalTime, onUpdate, onFinished, updateFrequence, timeScale",
         {"---Starts a countdown of totalTime seconds",
          "---@param onUpdate fun(remainTime: number)"}},
        {"Tessel.lua",
         "Tessel.SocketClient:SetConnectCallback",
         "fn, table",
         {"---Calls fn (with table first) when a connect succeeds or fails.",
          "---@param fn? fun(self: table?, socketType: integer, success: boolean)"}},
        {"Tessel.lua",
         "Tessel.HttpController:DownLoad",
         "uri, downLoadFinishCallBack",
         {"---Downloads uri", "---@param downLoadFinishCallBack fun(bytes: Tessel.ByteArray)",
          "progressCallBack: fun(progress: number), errorCallBack: fun(error: string)"}},
        {"Tessel.lua",
         "Tessel.RESLoad:AsyncLoad",
         "pAbName, pFinish",
         {"---Loads a bundle in the background",
          "---@param pFinish fun(asset: Tessel.AssetInfo?)"}},
        {"Tessel.lua",
         "Tessel.ScriptedSdkComponent:CallSDK",
         "methodName, json",
         {"---Asks the SDK for an action"}},
        {"Engine.lua",
         "Engine.Tween.DOMove",
         "target, endValue, duration",
         {"---Moves a node to a world position", "---@param endValue Vector3"}},
        {"Engine.lua",
         "Engine.UI.EventSystem.Click",
         "go",
         {"---Clicks the object as a user would"}},
        {"Engine.lua",
         "Engine.SceneObject:AddComponent",
         "type",
         {"---Adds a component of the class", "---@generic T : Engine.Component"}},
    };
    for (const auto& member : members) {
        const std::string& text = files[member.file];
        const std::string declaration =
            "\nfunction " + std::string(member.function) + "(" + member.parameters + ") end";
        EXPECT_NE(text.find(declaration), std::string::npos) << member.function;
        const std::string annotations = AnnotationsOf(text, member.function);
        for (const char* line : member.annotations)
            EXPECT_NE(annotations.find(line), std::string::npos)
                << member.function << " lacks " << line << " in:\n"
                << annotations;
    }
    // A property's description follows its type on its field line.
    EXPECT_NE(files["Engine.lua"].find("---@field deltaTime number # Seconds since the last frame, "
                                       "scaled by timeScale (static, read-only)."),
              std::string::npos);
}

}  // namespace
}  // namespace Tessel
