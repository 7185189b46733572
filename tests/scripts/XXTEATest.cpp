/*
 * Checks the XXTEA cipher together with its framing of bytes as 32-bit words. Encrypt packs the
 * payload into little-endian words, appends the byte length as a last word and enciphers them all;
 * Decrypt reverses this and cuts the result to that length. The length word is the only check for
 * damage or a wrong key, and a value larger than the data raises CipherError. Empty input skips
 * all of this and stays empty.
 */
#include "scripts/XXTEA.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Takes two digits per byte; a single digit left at the end is ignored.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

const Bytes kKey = ToBytes("0123456789abcdef");

TEST(XXTEATest, EnciphersKnownVectors) {
    // Computed by an independent implementation of the cipher and the framing.
    const struct {
        const char* plain;
        const char* cipherHex;
    } cases[] = {
        {"T", "8133f0f3436df7dd"},
        {"Tessel", "13fa6ccc8f63d5da06e83322"},
        {"Tessel!!", "62777f020cf7b0d7c57c8eb3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XXTEA::Encrypt(ToBytes(c.plain), kKey), FromHex(c.cipherHex)) << c.plain;
        EXPECT_EQ(XXTEA::Decrypt(FromHex(c.cipherHex), kKey), ToBytes(c.plain)) << c.plain;
    }
}

TEST(XXTEATest, FramingKeepsExactLengthForEveryRemainder) {
    // Covers each remainder modulo 4, where a wrong length would leave zero padding on the payload
    // or cut bytes off.
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 100u, 1021u}) {
        Bytes payload(length);
        for (std::size_t i = 0; i < length; ++i) {
            payload[i] = static_cast<std::uint8_t>(i * 37 + 1);
        }
        const Bytes enciphered = XXTEA::Encrypt(payload, kKey);
        // Data words rounded up plus the length word: 5 bytes take 2 + 1 words, so 12 bytes.
        EXPECT_EQ(enciphered.size(), 4 * ((length + 3) / 4 + 1)) << length;
        EXPECT_EQ(XXTEA::Decrypt(enciphered, kKey), payload) << length;
    }
}

TEST(XXTEATest, EmptyInputPassesThroughBothWays) {
    EXPECT_TRUE(XXTEA::Encrypt({}, kKey).empty());
    EXPECT_TRUE(XXTEA::Decrypt({}, kKey).empty());
}

TEST(XXTEATest, LengthWordOutOfRangeFails) {
    // Words that reach ToByteArray after deciphering; the last one is the claimed length.
    const struct {
        std::vector<std::uint32_t> words;
        bool valid;
    } cases[] = {
        {{0x64636261, 0x68676665, 8}, true},   // exactly all data bytes
        {{0x64636261, 0x68676665, 0}, true},   // empty payload
        {{0x64636261, 0x68676665, 9}, false},  // one byte too many
        {{0x64636261, 0xFFFFFFFF}, false},     // huge
        {{}, false},                           // no length word at all
    };
    for (const auto& c : cases) {
        if (c.valid) {
            EXPECT_EQ(XXTEA::ToByteArray(c.words, true).size(), c.words.back());
        } else {
            EXPECT_THROW(XXTEA::ToByteArray(c.words, true), CipherError);
        }
    }
}

TEST(XXTEATest, WrongKeyFailsToDecipher) {
    const Bytes enciphered = XXTEA::Encrypt(ToBytes("a script package payload"), kKey);
    EXPECT_THROW(XXTEA::Decrypt(enciphered, ToBytes("fedcba9876543210")), CipherError);
}

TEST(XXTEATest, ShortFilesPassTheCipherUntouched) {
    // One word is below the block cipher's minimum, so only the length rule applies.
    EXPECT_TRUE(XXTEA::Decrypt(Bytes{0, 0, 0, 0}, kKey).empty());
    EXPECT_TRUE(XXTEA::Decrypt(Bytes{0, 0}, kKey).empty());
    // The single word is the length, 1, with no data words before it, so one byte is already too
    // many. The lone byte 7 is first filled up to a word and fails likewise.
    EXPECT_THROW(XXTEA::Decrypt(Bytes{1, 0, 0, 0}, kKey), CipherError);
    EXPECT_THROW(XXTEA::Decrypt(Bytes{7}, kKey), CipherError);
}

// Turns a failure into nullopt, so two inputs can be compared whether they decipher or not.
std::optional<Bytes> TryDecrypt(const Bytes& data) {
    try {
        return XXTEA::Decrypt(data, kKey);
    } catch (const CipherError&) {
        return std::nullopt;
    }
}

TEST(XXTEATest, WordPackingIsLittleEndianAndZeroFilled) {
    const Bytes data{1, 2, 3, 4, 5};
    EXPECT_EQ(XXTEA::ToUInt32Array(data, false), (std::vector<std::uint32_t>{0x04030201, 5}));
    // With true the byte count, 5, follows as an extra word, next to the data word that also
    // happens to be 5.
    EXPECT_EQ(XXTEA::ToUInt32Array(data, true), (std::vector<std::uint32_t>{0x04030201, 5, 5}));
    EXPECT_EQ(XXTEA::ToByteArray(std::vector<std::uint32_t>{0x04030201, 5}, false),
              (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    // A file whose length is not a multiple of 4 reads as if padded with zero bytes.
    Bytes file = XXTEA::Encrypt(ToBytes("abcdefghij"), kKey);
    // Ten bytes make 3 + 1 words, so 16 bytes; 14 remain, and the missing two are read as zeros.
    // The last word is altered, so either outcome is allowed if both agree.
    file.pop_back();
    file.pop_back();
    Bytes padded = file;
    padded.insert(padded.end(), 2, 0);
    EXPECT_EQ(TryDecrypt(file), TryDecrypt(padded));
}

TEST(XXTEATest, KeyUsesFirstSixteenBytesZeroFilled) {
    const Bytes payload = ToBytes("payload");
    Bytes shortKey = ToBytes("abc");
    Bytes filledKey = shortKey;
    filledKey.resize(16, 0);
    EXPECT_EQ(XXTEA::Encrypt(payload, shortKey), XXTEA::Encrypt(payload, filledKey));
    Bytes longKey = kKey;
    // The seventeenth byte must have no effect.
    longKey.push_back('!');
    EXPECT_EQ(XXTEA::Encrypt(payload, longKey), XXTEA::Encrypt(payload, kKey));
}

}  // namespace
}  // namespace Tessel
