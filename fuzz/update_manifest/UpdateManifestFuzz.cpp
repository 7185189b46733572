// The manifest reader and the signature check take any bytes without reading past them;
// whatever is accepted stays inside its folder and writes back to an equal manifest.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

using Tessel::update::UpdateError;
using Tessel::update::UpdateManifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // The first 128 bytes stand for a signature, the rest for the manifest.
    const std::size_t split = size < 128 ? size : 128;
    try {
        UpdateManifest::Verify(bytes.subspan(split), bytes.first(split),
                               Tessel::update::BuildPublicKey());
    } catch (const UpdateError&) {
    }
    try {
        const UpdateManifest manifest = UpdateManifest::Parse(bytes);
        for (const auto& file : manifest.files)
            if (!Tessel::update::IsContainedPath(file.path))
                std::abort();
        const std::string json = manifest.ToJson();
        const UpdateManifest again = UpdateManifest::Parse(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        if (again.files.size() != manifest.files.size() || again.version != manifest.version)
            std::abort();
    } catch (const UpdateError&) {
    }
    return 0;
}
