#pragma once
// Fixture for the script host: an empty engine, a file loader that serves the runtime's
// base scripts from the source tree, tests/host/lua and scripts given by the test, and
// a host started on its own object.

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/LuaManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/FileLoader.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {

class TestScriptLoader final : public script::FileLoader {
  public:
    TestScriptLoader() : sourceTree_({SourceDir(), SourceDir() + "/tests/host/lua"}) {}

    std::optional<std::string> ReadFile(const std::string& name) override {
        if (onRead)
            onRead(name);
        if (auto found = files.find(name); found != files.end())
            return found->second;
        return sourceTree_.ReadFile(name);
    }

    static std::string SourceDir() {
        const char* dir = std::getenv("TESSEL_SOURCE_DIR");
        return dir ? dir : ".";
    }

    std::map<std::string, std::string> files;
    // Told of every file asked for, before it is served.
    std::function<void(const std::string&)> onRead;

  private:
    script::SearchPathLoader sourceTree_;
};

// Runs Lua source in the host's state; a Lua error throws.
inline void RunLua(LuaManager* host, const std::string& source) {
    host->lua()->DoString(source, "=test");
}

// The message of the error that `source` raises in the host's state ("" when none).
inline std::string LuaErrorOf(LuaManager* host, const std::string& source) {
    try {
        RunLua(host, source);
    } catch (const script::LuaException& error) {
        return error.message();
    }
    return {};
}

// A global of the host's state read as a bool, a string or a number.
template <class T>
T LuaGlobal(LuaManager* host, const std::string& name) {
    script::LuaValue value = host->lua()->GetGlobal(name);
    if constexpr (std::is_same_v<T, bool>)
        return value.asBool();
    else if constexpr (std::is_same_v<T, std::string>)
        return value.asString();
    else
        return static_cast<T>(value.asNumber());
}

class HostTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        loader_ = std::make_shared<TestScriptLoader>();
        script::FileLoader::Install(loader_);
    }
    void TearDown() override {
        EngineTest::TearDown();
        script::FileLoader::Install(nullptr);
    }

    // Adds a host whose entry script is `gameLaunch`, and runs the frame that starts it.
    template <class Host = LuaManager>
    Host* StartHost(const std::string& gameLaunch) {
        loader_->files[LuaManager::kEntryScript] = gameLaunch;
        Host* host = engine::SceneObject::Create("LuaManager")->AddComponent<Host>();
        Frame();
        return host;
    }

    static void Run(LuaManager* host, const std::string& source) { RunLua(host, source); }
    template <class T>
    static T Global(LuaManager* host, const std::string& name) {
        return LuaGlobal<T>(host, name);
    }

    std::shared_ptr<TestScriptLoader> loader_;
    LogCapture log_;
};

// An entry script that only defines an empty GameStart.
inline constexpr const char* kPlainLaunch = "function GameStart() end";

}  // namespace Tessel::testing
