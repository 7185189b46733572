#pragma once
// XXTEA (corrected block TEA) with the byte/word framing of script packages: the
// enciphered form carries the payload length in one extra trailing word.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace Tessel {

// Raised when deciphered bytes carry an impossible length word (wrong key or damaged data).
class CipherError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class XXTEA {
  public:
    using Key = std::array<std::uint32_t, 4>;

    // Framed forms: Encrypt appends the length word; Decrypt checks and strips it.
    // An empty input comes back empty from both.
    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> data,
                                             std::span<const std::uint8_t> key);
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> data,
                                             std::span<const std::uint8_t> key);

    // The block cipher, in place. Fewer than two words are left as they are.
    static void Encrypt(std::span<std::uint32_t> v, const Key& k);
    static void Decrypt(std::span<std::uint32_t> v, const Key& k);

    // Little-endian packing; missing bytes of the last word are zero. With includeLength
    // the words gain a trailing word holding the byte count.
    static std::vector<std::uint32_t> ToUInt32Array(std::span<const std::uint8_t> data,
                                                    bool includeLength);
    // With includeLength the last word is the byte count to return; a count outside
    // 0..4*(words-1) throws CipherError.
    static std::vector<std::uint8_t> ToByteArray(std::span<const std::uint32_t> data,
                                                 bool includeLength);

    // The first four words of the key bytes, zero-filled when shorter.
    static Key ToKey(std::span<const std::uint8_t> key);
};

}  // namespace Tessel
