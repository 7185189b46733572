#pragma once
// The one logging facade of the framework and the scripts. Every call reaches the
// engine log at the matching severity; there is no filter and no other sink.
// Safe from any thread, as the engine log is.

#include <concepts>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/engine/Log.h"

namespace engine {
class Object;
}

template <class M>
concept LogMessage = std::convertible_to<const M&, std::string_view> ||
    requires(std::ostream& out, const M& message) {
    out << message;
};

class TesselDebug {
  public:
    // Only static members; scripts may still make an instance (New), as of any class.
    TesselDebug() = default;

    template <LogMessage M>
    static void Log(const M& message) {
        engine::Log::Info(Text(message));
    }
    // A context object, when given, is named in the entry's stack-trace text.
    template <LogMessage M>
    static void LogWarning(const M& message, const engine::Object* context = nullptr) {
        Write(engine::LogSeverity::Warning, Text(message), context);
    }
    template <LogMessage M>
    static void LogError(const M& message, const engine::Object* context = nullptr) {
        Write(engine::LogSeverity::Error, Text(message), context);
    }
    template <LogMessage M>
    static void LogErrorInEditor(const M& message) {
        LogError(message);
    }
    // Exception severity, with the error's message and StackTrace(error).
    static void LogException(const std::exception& error);

    // The stack text logged for an error: its kind in words, then, when native frames are
    // on, the frames of the thread that handles it (a C++ exception carries no trace of
    // its own).
    static std::string StackTrace(const std::exception& error);

    // What kind of error it is, in words: "script error" for a Lua error, otherwise its
    // class name as words ("byte stream error", "out of range").
    static std::string ErrorKind(const std::exception& error);
    // The error as a log text: "<kind>: <message>", then the Lua traceback when the error
    // carries one, then the native frames when they are on. No C++ names.
    static std::string Describe(const std::exception& error);

    // Native frames (for crashes of our own C++) are off unless set here or by the
    // environment variable TESSEL_NATIVE_FRAMES=1 at start.
    static void SetNativeFrames(bool on);
    static bool NativeFrames();

    // A message's text: strings as they are, anything else through operator<<.
    template <LogMessage M>
    static std::string Text(const M& message) {
        if constexpr (std::is_pointer_v<M>) {
            if (message == nullptr)
                return "Null";
        }
        if constexpr (std::convertible_to<const M&, std::string_view>) {
            return std::string(std::string_view(message));
        } else {
            std::ostringstream out;
            out << message;
            return out.str();
        }
    }

  private:
    static void Write(engine::LogSeverity severity, const std::string& text,
                      const engine::Object* context);
};
