#include "apps/tessel/RunDap.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "core/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/script/LuaState.h"
#include "platform/script/debug/Debugger.h"
#include "scripts/LuaScriptLoad.h"

namespace tessel_tool {
namespace {

lua_State* LiveState() {
    const Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    script::LuaState* state = host ? host->lua() : nullptr;
    return state && !state->disposed() ? state->L() : nullptr;
}

std::shared_ptr<Tessel::LuaScriptLoad> PackageLoader() {
    return std::dynamic_pointer_cast<Tessel::LuaScriptLoad>(script::FileLoader::Installed());
}

std::vector<std::string> PackageScripts() {
    std::vector<std::string> names;
    if (const auto loader = PackageLoader())
        for (const auto& [name, info] : loader->GetLuaScript().fileDict())
            names.push_back(name);
    return names;
}

std::optional<std::string> PackageScript(const std::string& name) {
    if (const auto loader = PackageLoader())
        return loader->GetLuaScript().LoadText(name);
    return std::nullopt;
}

}  // namespace

void AddDapOptions(CLI::App* command, DapOptions& options) {
    command
        ->add_option("--dap", options.port,
                     "Serve a debugger (Debug Adapter Protocol) on 127.0.0.1:PORT (see "
                     "docs/debugging.md)")
        ->check(CLI::Range(0, 65535));
    command->add_flag("--dap-wait", options.wait,
                      "With --dap: hold the first frame until a debugger has connected and "
                      "sent configurationDone");
    command
        ->add_option("--source", options.sourceDir,
                     "With --dap: the directory where the package's scripts are files "
                     "(default: the --watch directory)")
        ->check(CLI::ExistingDirectory);
}

RunDap::RunDap(const DapOptions& options, const std::string& watchDir, bool jitAllowed)
    : wait_(options.wait) {
    script::debug::DebugTarget target;
    target.state = LiveState;
    target.scriptNames = PackageScripts;
    target.readScript = PackageScript;
    target.quit = [] { engine::Engine::Get().Quit(); };
    target.sourceDir = options.sourceDir.empty() ? watchDir : options.sourceDir;
    target.jitAllowed = jitAllowed;
    debugger_ = std::make_unique<script::debug::Debugger>(options.port, std::move(target));
    std::cout << "tessel: debugger listening on 127.0.0.1:" << debugger_->port() << std::endl;
}

RunDap::~RunDap() = default;

void RunDap::BeforeFrame(long frame) {
    if (frame == 1 && wait_) {
        std::cout << "tessel: waiting for a debugger to connect and configure" << std::endl;
        debugger_->WaitForConfiguration();
    }
    debugger_->Poll();
}

void RunDap::AfterFrame() {
    debugger_->Poll();
}

void RunDap::End(bool launched) {
    debugger_->Poll();
    debugger_->End(launched ? 0 : 1);
}

}  // namespace tessel_tool
