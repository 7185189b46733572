#pragma once
// The two errors that cross the boundary between C++ and Lua.

#include <stdexcept>
#include <string>

namespace script {

// A Lua error seen from C++: the error message and the Lua traceback where it was raised.
class LuaException : public std::runtime_error {
  public:
    LuaException(std::string message, std::string traceback);
    const std::string& message() const { return message_; }
    const std::string& traceback() const { return traceback_; }

  private:
    std::string message_;
    std::string traceback_;
};

// Raised by conversions and bound calls (wrong argument, destroyed object...); a bound
// call turns it into a script error at the call site.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace script
