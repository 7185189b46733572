#pragma once
// The digests and signatures of the update layer: SHA-256 and MD5 of files, and Ed25519
// signatures over manifests (OpenSSL).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel::update {

using Bytes = std::vector<std::uint8_t>;

// Lower-case hex of the bytes.
std::string ToHex(std::span<const std::uint8_t> bytes);
// The bytes of an even-length hex text (either case); nullopt for anything else.
std::optional<Bytes> FromHex(std::string_view hex);

// Lower-case hex digests.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// Of a whole file, read in chunks; nullopt when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string& path);
std::optional<std::string> Md5OfFile(const std::string& path);

// The public key the build accepts manifests from (a build setting).
const Bytes& BuildPublicKey();

// True when `signature` (64 bytes) is the Ed25519 signature of `message` by the holder of
// `publicKey` (32 bytes). Any malformed input is simply false.
bool VerifySignature(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature);

// An Ed25519 private key read from a PEM file (the tool's signing key).
class SigningKey {
  public:
    // Throws std::runtime_error when the file is missing or holds no Ed25519 key.
    static SigningKey FromPemFile(const std::string& path);

    Bytes Sign(std::span<const std::uint8_t> message) const;
    const Bytes& publicKey() const { return publicKey_; }

  private:
    Bytes pem_;
    Bytes publicKey_;
};

}  // namespace Tessel::update
