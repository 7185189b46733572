#include "platform/engine/ScriptCaller.h"

#include <mutex>
#include <thread>

namespace engine {
namespace {

struct Provider {
    const void* owner = nullptr;
    std::thread::id thread;
    std::function<std::string()> where;
};

std::mutex& ProviderMutex() {
    static std::mutex mutex;
    return mutex;
}

Provider& Current() {
    static Provider provider;
    return provider;
}

}  // namespace

void SetScriptCallerProvider(const void* owner, std::function<std::string()> provider) {
    std::lock_guard lock(ProviderMutex());
    Current() = {owner, std::this_thread::get_id(), std::move(provider)};
}

void ClearScriptCallerProvider(const void* owner) {
    std::lock_guard lock(ProviderMutex());
    if (Current().owner == owner)
        Current() = {};
}

std::string ScriptCaller() {
    std::function<std::string()> where;
    {
        std::lock_guard lock(ProviderMutex());
        if (!Current().where || Current().thread != std::this_thread::get_id())
            return "";
        where = Current().where;
    }
    return where();
}

}  // namespace engine
