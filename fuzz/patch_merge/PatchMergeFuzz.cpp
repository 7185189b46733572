// Reads the input as a patch payload (enciphered first, as a patch file would be) and
// merges it into a fixed base package. A merge must leave exactly the patch's entries,
// none of its deleted names, the patch's version, and a package that writes and reads
// back unchanged; a refused merge must change nothing.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/engine/Log.h"
#include "scripts/LuaScript.h"
#include "scripts/XXTEA.h"

namespace {

const Tessel::LuaScript& Base() {
    static const Tessel::LuaScript base = [] {
        Tessel::LuaScript script;
        const std::uint8_t source[] = "return { answer = 42 }";
        script.AddScript("GameLaunch.lua", source);
        script.AddScript("ui/main.lua", source);
        script.AddScript("net/http.lua", std::span(source, 4));
        script.SetScriptVersion(1);
        return script;
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tessel::LuaScript patch;
    try {
        patch.LoadFrom(Tessel::LuaScript::Encrypt(std::span(data, size)));
    } catch (const Tessel::CipherError&) {
        std::abort();  // our own enciphering always deciphers
    } catch (const Tessel::ScriptPackageError&) {
        return 0;
    }
    Tessel::LuaScript merged = Base();
    if (!merged.MergePatch(patch)) {
        if (merged.fileDict() != Base().fileDict() || patch.scriptVersion() > 1) {
            std::abort();
        }
        return 0;
    }
    if (merged.scriptVersion() != patch.scriptVersion()) {
        std::abort();
    }
    for (const auto& [name, info] : patch.fileDict()) {
        const auto found = merged.fileDict().find(name);
        if (info.isDeletionMarker() ? found != merged.fileDict().end()
                                    : (found == merged.fileDict().end() || found->second != info)) {
            std::abort();
        }
    }
    Tessel::LuaScript reread;
    reread.LoadFrom(merged.GetEncryptByte());
    if (reread.fileDict() != merged.fileDict()) {
        std::abort();
    }
    return 0;
}
