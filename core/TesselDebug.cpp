#include "core/TesselDebug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

#include "platform/engine/Object.h"
#include "platform/script/Errors.h"

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

// A class name as words: the namespaces and template arguments dropped, camel case and
// underscores split ("Tessel::ByteStreamError" -> "byte stream error").
std::string NameAsWords(const std::string& qualified) {
    std::string name = qualified.substr(0, qualified.find('<'));
    if (const std::size_t colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        const bool afterLower = i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]));
        if (c == '_') {
            words += ' ';
            continue;
        }
        if (upper && afterLower)
            words += ' ';
        words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return words;
}

std::atomic<bool>& NativeFramesSetting() {
    static std::atomic<bool> on = [] {
        const char* value = std::getenv("TESSEL_NATIVE_FRAMES");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return on;
}

[[gnu::noinline]] std::string CurrentFrames() {
    constexpr int kMaxFrames = 32;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                         &std::free);
    std::string text;
    // Frame 0 is this function.
    for (int i = 1; symbols && i < count; ++i) {
        text += "  at ";
        text += symbols.get()[i];
        text += '\n';
    }
    return text;
}

}  // namespace

void TesselDebug::Write(engine::LogSeverity severity, const std::string& text,
                        const engine::Object* context) {
    if (!engine::IsAlive(context)) {
        engine::Log::Write(severity, text);
        return;
    }
    engine::Log::Write(severity, text,
                       "context: " + context->name() + " (instance " +
                           std::to_string(context->instanceId()) + ")");
}

void TesselDebug::LogException(const std::exception& error) {
    engine::Log::Exception(error.what(), StackTrace(error));
}

std::string TesselDebug::StackTrace(const std::exception& error) {
    std::string text = ErrorKind(error);
    if (NativeFrames())
        text += "\n" + CurrentFrames();
    return text;
}

std::string TesselDebug::ErrorKind(const std::exception& error) {
    if (dynamic_cast<const script::LuaException*>(&error))
        return "script error";
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "out of memory";
    return NameAsWords(TypeName(typeid(error)));
}

std::string TesselDebug::Describe(const std::exception& error) {
    std::string text = ErrorKind(error) + ": ";
    if (const auto* lua = dynamic_cast<const script::LuaException*>(&error)) {
        text += lua->message();
        if (!lua->traceback().empty())
            text += "\n" + lua->traceback();
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        text.resize(text.size() - 2);  // its message is only its class name
    } else {
        text += error.what();
    }
    if (NativeFrames())
        text += "\n" + CurrentFrames();
    return text;
}

void TesselDebug::SetNativeFrames(bool on) {
    NativeFramesSetting().store(on, std::memory_order_relaxed);
}

bool TesselDebug::NativeFrames() {
    return NativeFramesSetting().load(std::memory_order_relaxed);
}
