#pragma once
// The engine asset type a script names by a bound class (Engine.Texture2D) or its name
// ("Engine.Texture2D"); Engine.Object and Engine.Asset stand for every type.

#include "platform/assets/Asset.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

// Throws script::ScriptError for a name that is no bound asset type.
const engine::AssetType& AssetTypeOf(const script::TypeName& type);

}  // namespace Tessel::bindings
