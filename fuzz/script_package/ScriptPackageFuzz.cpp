// Feeds bytes to the script package reader. The first byte picks the form: odd means
// the rest is a payload that gets enciphered first, so the parser sees real structure;
// even means the rest is a package file as it would arrive. A package that loads must
// give back every entry or a clean error, and survive a write and re-read unchanged.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/engine/Log.h"
#include "scripts/LuaScript.h"
#include "scripts/XXTEA.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const Tessel::LuaScript::Bytes file = (data[0] & 1) != 0
                                              ? Tessel::LuaScript::Encrypt(rest)
                                              : Tessel::LuaScript::Bytes(rest.begin(), rest.end());
    Tessel::LuaScript script;
    try {
        script.LoadFrom(file);
    } catch (const Tessel::CipherError&) {
        return 0;
    } catch (const Tessel::ScriptPackageError&) {
        return 0;
    }
    for (const auto& entry : script.fileDict()) {
        try {
            const auto bytes = script.Load(entry.first);
            if (!bytes ||
                bytes->size() != static_cast<std::size_t>(entry.second.uncompressLength)) {
                std::abort();
            }
        } catch (const Tessel::ScriptPackageError&) {
        }
    }
    Tessel::LuaScript reread;
    reread.LoadFrom(script.GetEncryptByte());
    if (reread.fileDict() != script.fileDict() ||
        reread.scriptVersion() != script.scriptVersion()) {
        std::abort();
    }
    return 0;
}
