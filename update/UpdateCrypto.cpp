#include "update/UpdateCrypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "update/UpdateKey.h"

namespace Tessel::update {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kFileChunk = 1 << 16;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> DigestOfFile(const std::string& path, const EVP_MD* type) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    DigestPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
        return std::nullopt;
    std::vector<char> chunk(kFileChunk);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize count = file.gcount();
        if (count > 0)
            EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(count));
    }
    if (file.bad())
        return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return ToHex({digest, length});
}

KeyPtr ReadPrivateKey(const Bytes& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio)
        return KeyPtr(nullptr, EVP_PKEY_free);
    return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

std::optional<Bytes> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return ToHex({digest, length});
}

std::optional<std::string> Sha256OfFile(const std::string& path) {
    return DigestOfFile(path, EVP_sha256());
}

std::optional<std::string> Md5OfFile(const std::string& path) {
    return DigestOfFile(path, EVP_md5());
}

const Bytes& BuildPublicKey() {
    static const Bytes key = FromHex(kUpdatePublicKeyHex).value_or(Bytes{});
    return key;
}

bool VerifySignature(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize)
        return false;
    KeyPtr key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()),
        EVP_PKEY_free);
    DigestPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

SigningKey SigningKey::FromPemFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the signing key " + path);
    SigningKey result;
    result.pem_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    KeyPtr key = ReadPrivateKey(result.pem_);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error(path + " holds no Ed25519 private key");
    std::size_t length = kPublicKeySize;
    result.publicKey_.resize(kPublicKeySize);
    if (EVP_PKEY_get_raw_public_key(key.get(), result.publicKey_.data(), &length) != 1)
        throw std::runtime_error("cannot derive the public key of " + path);
    return result;
}

Bytes SigningKey::Sign(std::span<const std::uint8_t> message) const {
    KeyPtr key = ReadPrivateKey(pem_);
    DigestPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(kSignatureSize);
    std::size_t length = signature.size();
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
            1)
        throw std::runtime_error("signing failed");
    return signature;
}

}  // namespace Tessel::update
