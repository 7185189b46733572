#include "platform/script/StubWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Callback.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"
#include "platform/script/LuaState.h"

namespace script {
namespace {

// A small bound surface with one of each kind of member.
struct Device {
    std::string id;
};

struct Lamp : Device {
    Lamp() = default;
    explicit Lamp(float start) : brightness(start) {}
    float brightness = 0;
    int watts = 40;
    void Blink() {}
    void BlinkTimes(int) {}
    bool Dim(float, engine::Callback<void(std::string)>) { return true; }
    std::vector<std::string> Colours() const { return {}; }
    static Lamp* Find(const std::string&) { return nullptr; }
};

enum class Mode { Off = 0, On = 1, Blinking = 2 };

int Untyped(lua_State*) {
    return 0;
}

void BindFixture(LuaState& state) {
    ClassBuilder<Device>(state, "Test.Device").Field("id", &Device::id);
    ClassBuilder<Lamp>(state, "Test.Lamp")
        .Base<Device>()
        .Constructor<>()
        .Constructor<float>()
        .Params({"start"})
        .Field<&Lamp::brightness>("brightness")
        .Doc("How bright the lamp is, 0 to 1.")
        .ReadOnlyField<&Lamp::watts>("watts")
        .Doc("What the lamp draws.")
        .Constant("MAX", 3)
        .Method<&Lamp::Blink, &Lamp::BlinkTimes>("Blink")
        .Params({"times"})
        .Doc("Blinks once, or a number of times.")
        .Method<&Lamp::Dim>("Dim")
        .Params({"level", {"onDone", {"reason"}}})
        .Doc("Dims to a level; onDone is called when it is reached.")
        .Method<&Lamp::Colours>("Colours")
        .Static<&Lamp::Find>("Find")
        .Params({"name"});
    EnumBuilder<Mode>(state, "Test.Mode")
        .Value("Off", Mode::Off)
        .Value("On", Mode::On)
        .Value("Blinking", Mode::Blinking);
    LibraryBuilder(state, "TestUtil")
        .Function("Clamp",
                  [](double value, std::optional<double> limit) {
                      return limit ? std::min(value, *limit) : value;
                  })
        .Params({"value", "limit"})
        .Doc("The value, at most the limit when one is given.")
        .Raw("Untyped", Untyped);
    RegisterDelegate<void(int)>(state, "Action_int");
}

std::string ReadExpected(const std::string& name) {
    std::ifstream file(std::string(std::getenv("TESSEL_SOURCE_DIR")) +
                       "/tests/platform/script/stubs/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(StubWriterTest, FixtureStubsMatchTheReviewedFilesAndParse) {
    LuaState state;
    BindFixture(state);
    const auto files = WriteTypeStubs(state.classes());
    ASSERT_EQ(files.size(), 3u);
    for (const auto& [name, text] : files) {
        EXPECT_EQ(text, ReadExpected(name)) << name;
        EXPECT_EQ(luaL_loadbuffer(state.L(), text.data(), text.size(), name.c_str()), 0)
            << lua_tostring(state.L(), -1);
        lua_settop(state.L(), 0);
    }
}

TEST(StubWriterTest, FixtureReferenceMatchesTheReviewedFile) {
    LuaState state;
    BindFixture(state);
    EXPECT_EQ(WriteApiReference(state.classes()), ReadExpected("api.md"));
}

}  // namespace
}  // namespace script
