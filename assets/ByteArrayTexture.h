#pragma once
// The texture conversion of a ByteArray. It lives with the assets, so that bytes/ does not
// depend on the engine's textures. Main thread only.

#include "bytes/ByteArray.h"
#include "platform/assets/Texture2D.h"

namespace Tessel {

// A new texture (owned by the engine's asset store) holding the decoded PNG or JPEG image;
// nullptr when the array is absent. Bytes that are not an image still yield a texture, of
// size 0 x 0, and the reason is logged as a warning.
engine::Texture2D* ToTexture2D(const ByteArray& bytes);

}  // namespace Tessel
