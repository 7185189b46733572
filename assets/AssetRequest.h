#pragma once
// A bundle name paired with the engine's asynchronous load of its file.

#include <memory>
#include <string>

#include "platform/assets/AssetBundle.h"

namespace Tessel {

struct AssetRequest {
    std::string Name;
    std::shared_ptr<engine::AssetBundleCreateRequest> asc;
};

}  // namespace Tessel
