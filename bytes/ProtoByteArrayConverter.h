#pragma once
// Lets generic conversion code turn a ProtoByteArray into a byte array.

#include <any>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "bytes/ProtoByteArray.h"

namespace Tessel {

class ProtoByteArrayConverter {
  public:
    // True for std::vector<uint8_t>, the one target this converter knows.
    bool CanConvertTo(const std::type_info& target) const {
        return target == typeid(std::vector<uint8_t>);
    }
    // The content as std::vector<uint8_t>; throws std::invalid_argument for other targets.
    std::any ConvertTo(const ProtoByteArray& value, const std::type_info& target) const;
};

}  // namespace Tessel
