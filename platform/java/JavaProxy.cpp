#include "platform/java/JavaProxy.h"

namespace java {

void Proxy::Invoke(const std::string& method, const std::vector<Value>& args) const {
    for (const Method& candidate : methods_) {
        if (candidate.name == method && candidate.accepts(args)) {
            candidate.call(args);
            return;
        }
    }
    throw JavaException("java.lang.NoSuchMethodError: " + interfaceName_ + "." + method +
                        SignatureOf(args));
}

}  // namespace java
