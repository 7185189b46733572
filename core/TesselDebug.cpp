#include "core/TesselDebug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/engine/Object.h"

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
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
    return TypeName(typeid(error)) + "\n" + CurrentFrames();
}
