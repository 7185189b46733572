/*
 * Enciphers and deciphers byte buffers by way of 32-bit words. The byte forms pack the data with
 * ToUInt32Array, run the word cipher in place with the key from ToKey, and unpack with
 * ToByteArray. The length word is added before enciphering and is therefore enciphered too, so it
 * can be checked only after deciphering. Both directions share Mix, Rounds and kDelta, and a
 * change to one of these makes existing data unreadable.
 */
#include "scripts/XXTEA.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace Tessel {
namespace {

// Added to sum once per round when enciphering; Decrypt starts from rounds * kDelta, wrapping
// modulo 2^32, and subtracts it again.
constexpr std::uint32_t kDelta = 0x9E3779B9u;

// y is the word after the one being changed and z the word before it, both taken cyclically. (p &
// 3) ^ e stays within 0..3, so it can index the key directly.
std::uint32_t Mix(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::uint32_t p,
                  std::uint32_t e, const XXTEA::Key& k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Short blocks get more rounds: 2 words give 6 + 26 = 32, 10 words give 11, and from 53 words on
// it is 6. The callers return early for n below 2, so n is never zero here.
std::uint32_t Rounds(std::size_t n) {
    return static_cast<std::uint32_t>(6 + 52 / n);
}

}  // namespace

void XXTEA::Encrypt(std::span<std::uint32_t> v, const Key& k) {
    const std::size_t n = v.size();
    if (n < 2) {
        return;
    }
    const std::uint32_t last = static_cast<std::uint32_t>(n - 1);
    std::uint32_t z = v[last];
    std::uint32_t sum = 0;
    for (std::uint32_t rounds = Rounds(n); rounds > 0; --rounds) {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        for (std::uint32_t p = 0; p < last; ++p) {
            const std::uint32_t y = v[p + 1];
            // z takes the new value of v[p], so each word depends on the one just changed. The
            // last word wraps round and uses v[0] as already changed in this round.
            z = v[p] += Mix(sum, y, z, p, e, k);
        }
        const std::uint32_t y = v[0];
        z = v[last] += Mix(sum, y, z, last, e, k);
    }
}

void XXTEA::Decrypt(std::span<std::uint32_t> v, const Key& k) {
    const std::size_t n = v.size();
    if (n < 2) {
        return;
    }
    const std::uint32_t last = static_cast<std::uint32_t>(n - 1);
    std::uint32_t y = v[0];
    const std::uint32_t rounds = Rounds(n);
    std::uint32_t sum = rounds * kDelta;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        const std::uint32_t e = (sum >> 2) & 3;
        // Walks the words backwards, so that Mix sees the same y and z as when the word was
        // enciphered: y is already restored, z not yet. Word 0 comes last, since it was changed
        // first.
        for (std::uint32_t p = last; p > 0; --p) {
            const std::uint32_t z = v[p - 1];
            y = v[p] -= Mix(sum, y, z, p, e, k);
        }
        const std::uint32_t z = v[last];
        y = v[0] -= Mix(sum, y, z, 0, e, k);
        sum -= kDelta;
    }
}

std::vector<std::uint32_t> XXTEA::ToUInt32Array(std::span<const std::uint8_t> data,
                                                bool includeLength) {
    // Rounds up: 5 bytes need 2 words, or 3 with the length word.
    const std::size_t words = (data.size() + 3) / 4;
    std::vector<std::uint32_t> result(includeLength ? words + 1 : words);
    if constexpr (std::endian::native == std::endian::little) {
        // The bound restates data.size() in a form the optimiser can prove in range.
        const std::size_t byteCount = std::min(data.size(), words * 4);
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (byteCount != 0) {
            std::memcpy(result.data(), data.data(), byteCount);
        }
    } else {
        for (std::size_t i = 0; i < data.size(); ++i) {
            result[i / 4] |= static_cast<std::uint32_t>(data[i]) << (8 * (i % 4));
        }
    }
    if (includeLength) {
        result.back() = static_cast<std::uint32_t>(data.size());
    }
    return result;
}

std::vector<std::uint8_t> XXTEA::ToByteArray(std::span<const std::uint32_t> data,
                                             bool includeLength) {
    std::size_t length = data.size() * 4;
    if (includeLength) {
        if (data.empty()) {
            throw CipherError("the package cannot be deciphered");
        }
        const std::size_t claimed = data.back();
        // The emptiness check above keeps size() - 1 from wrapping. With 3 words the count may be
        // at most 8; a smaller count drops the padding bytes.
        if (claimed > (data.size() - 1) * 4) {
            throw CipherError("the package cannot be deciphered");
        }
        length = claimed;
    }
    std::vector<std::uint8_t> result(length);
    if constexpr (std::endian::native == std::endian::little) {
        if (length != 0) {
            std::memcpy(result.data(), data.data(), length);
        }
    } else {
        for (std::size_t i = 0; i < length; ++i) {
            result[i] = static_cast<std::uint8_t>(data[i / 4] >> (8 * (i % 4)));
        }
    }
    return result;
}

XXTEA::Key XXTEA::ToKey(std::span<const std::uint8_t> key) {
    const std::vector<std::uint32_t> words = ToUInt32Array(key, false);
    Key k{};
    // Key bytes after the sixteenth have no effect.
    std::copy_n(words.begin(), std::min<std::size_t>(words.size(), k.size()), k.begin());
    return k;
}

std::vector<std::uint8_t> XXTEA::Encrypt(std::span<const std::uint8_t> data,
                                         std::span<const std::uint8_t> key) {
    if (data.empty()) {
        return {};
    }
    // The length word has 32 bits, so a larger size could not be stored in it.
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("XXTEA framing holds at most 4 GiB - 1 bytes");
    }
    // Even one byte gives two words here, so the cipher's early return for short blocks does not
    // apply. Five bytes come out as 12.
    std::vector<std::uint32_t> words = ToUInt32Array(data, true);
    Encrypt(words, ToKey(key));
    return ToByteArray(words, false);
}

std::vector<std::uint8_t> XXTEA::Decrypt(std::span<const std::uint8_t> data,
                                         std::span<const std::uint8_t> key) {
    if (data.empty()) {
        return {};
    }
    std::vector<std::uint32_t> words = ToUInt32Array(data, false);
    Decrypt(words, ToKey(key));
    return ToByteArray(words, true);
}

}  // namespace Tessel
