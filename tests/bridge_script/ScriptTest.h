#pragma once
// A fresh engine and a bare Lua state for tests of the framework's script holders.

#include <string>

#include "platform/script/LuaState.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {

class ScriptTest : public EngineTest {
  protected:
    void Run(const std::string& source) { lua_.DoString(source, "=test"); }
    script::LuaFunction Function(const std::string& name) { return lua_.GetFunction(name); }
    script::LuaTable Table(const std::string& name) { return lua_.GetTable(name); }
    std::string Text(const std::string& name) { return lua_.GetGlobal(name).asString(); }
    double Number(const std::string& name) { return lua_.GetGlobal(name).asNumber(); }

    LogCapture log_;
    script::LuaState lua_;
};

}  // namespace Tessel::testing
