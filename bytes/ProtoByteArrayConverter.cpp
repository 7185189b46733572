#include "bytes/ProtoByteArrayConverter.h"

#include <stdexcept>
#include <string>

namespace Tessel {

std::any ProtoByteArrayConverter::ConvertTo(const ProtoByteArray& value,
                                            const std::type_info& target) const {
    if (!CanConvertTo(target))
        throw std::invalid_argument(std::string("ProtoByteArray cannot be converted to ") +
                                    target.name());
    return value.ToArray();
}

}  // namespace Tessel
