#include "platform/script/StubWriter.h"

namespace script {

const std::map<std::string, std::string>& RuntimeStubs() {
    static const std::map<std::string, std::string> stubs = {
#include "platform/script/RuntimeStubs.inc"
    };
    return stubs;
}

}  // namespace script
