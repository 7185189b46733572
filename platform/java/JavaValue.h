#pragma once
// Values that cross the Java bridge: the arguments of static calls and of callbacks
// into listener proxies, and the error a Java call raises.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace java {

class Proxy;

// boolean, int, double, String, long[] or a listener proxy.
using Value = std::variant<bool, std::int32_t, double, std::string, std::vector<std::int64_t>,
                           std::shared_ptr<Proxy>>;

// An error of a Java call (a missing class or method, arguments that do not match, or
// a failure inside the called code), with the Java exception's text.
class JavaException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The Java type name of a value: "boolean", "int", "double", "String", "long[]", or the
// interface a proxy implements.
std::string TypeNameOf(const Value& value);
// The Java types of the values as a parameter list: "(String, int)".
std::string SignatureOf(const std::vector<Value>& values);

}  // namespace java
