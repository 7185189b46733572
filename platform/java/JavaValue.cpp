#include "platform/java/JavaValue.h"

#include <type_traits>

#include "platform/java/JavaProxy.h"

namespace java {

std::string TypeNameOf(const Value& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>)
                return "boolean";
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return "int";
            else if constexpr (std::is_same_v<T, double>)
                return "double";
            else if constexpr (std::is_same_v<T, std::string>)
                return "String";
            else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>)
                return "long[]";
            else
                return held ? held->interfaceName() : std::string("null");
        },
        value);
}

std::string SignatureOf(const std::vector<Value>& values) {
    std::string signature = "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            signature += ", ";
        signature += TypeNameOf(values[i]);
    }
    return signature + ")";
}

}  // namespace java
