#pragma once
// Engine-internal: runs a component's callback and logs an exception that escapes it.

#include <exception>
#include <string_view>

namespace engine {
class Component;
}

namespace engine::detail {

// Logs at exception severity: the message is the exception's text, the trace says where.
void LogEscapedException(const Component& component, std::string_view where,
                         std::string_view message);

template <class F>
void Guarded(const Component& component, std::string_view where, F&& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        LogEscapedException(component, where, error.what());
    } catch (...) {
        LogEscapedException(component, where, "unknown exception");
    }
}

}  // namespace engine::detail
