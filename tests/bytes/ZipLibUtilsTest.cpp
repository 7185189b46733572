#include "bytes/ZipLibUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>

#include "bytes/ByteErrors.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using Tessel::testing::LogCapture;
using ::testing::ElementsAre;

std::vector<uint8_t> TextBytes(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    const std::string_view pattern = "{\"name\":\"tile\",\"x\":12,\"y\":7},";
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(pattern[i % pattern.size()] + i / 997 % 3);
    return bytes;
}

std::vector<uint8_t> RandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// A gzip member written by zlib, with every optional header field set: extra field,
// file name, comment and header CRC.
std::vector<uint8_t> ZlibMemberWithHeaderFields(const std::vector<uint8_t>& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    unsigned char extra[] = {'T', 'S', 2, 0, 0xAB, 0xCD};
    char name[] = "resconfig.json";
    char comment[] = "written by zlib";
    gz_header header{};
    header.time = 1700000000;
    header.os = 3;
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.name = reinterpret_cast<Bytef*>(name);
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.hcrc = 1;
    EXPECT_EQ(deflateSetHeader(&stream, &header), Z_OK);
    std::vector<uint8_t> out(deflateBound(&stream, data.size()) + 64);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(ZipLibUtils, RoundTripsAndWritesAStandardGzipHeader) {
    for (std::size_t size :
         {std::size_t{1}, std::size_t{4096}, std::size_t{4097}, std::size_t{300000}}) {
        for (const auto& data : {TextBytes(size), RandomBytes(size)}) {
            auto compressed = ZipLibUtils::Compress(data);
            ASSERT_TRUE(compressed);
            ASSERT_GE(compressed->size(), 18u);
            EXPECT_THAT(std::vector<uint8_t>(compressed->begin(), compressed->begin() + 3),
                        ElementsAre(0x1F, 0x8B, 8));
            EXPECT_EQ(ZipLibUtils::Uncompress(*compressed), data) << "size " << size;
        }
    }
}

TEST(ZipLibUtils, EmptyInputIsLoggedAndGivesNothing) {
    LogCapture log;
    EXPECT_FALSE(ZipLibUtils::Uncompress({}));
    EXPECT_FALSE(ZipLibUtils::Compress({}));
    EXPECT_THAT(
        log.At(engine::LogSeverity::Error),
        ElementsAre("Uncompress error inputBytes Len = 0", "Compress error inputBytes Len = 0"));
}

TEST(ZipLibUtils, ReadsForeignStreamsWithHeaderFields) {
    auto data = TextBytes(20000);
    EXPECT_EQ(ZipLibUtils::Uncompress(ZlibMemberWithHeaderFields(data)), data);
}

// The last member's size trailer is the allocation hint; here it is far too small for the
// whole output, which must grow instead.
TEST(ZipLibUtils, ConcatenatesEveryMember) {
    auto first = RandomBytes(70000);
    auto second = TextBytes(5);
    auto stream = ZlibMemberWithHeaderFields(first);
    auto tail = *ZipLibUtils::Compress(second);
    stream.insert(stream.end(), tail.begin(), tail.end());
    auto expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ZipLibUtils::Uncompress(stream), expected);
}

TEST(ZipLibUtils, MalformedStreamsAreErrors) {
    const auto good = *ZipLibUtils::Compress(TextBytes(10000));
    auto corrupt = [&](auto change) {
        auto bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"not gzip",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 't', 'e', 'x', 't', ' ', '!',
          '!'}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut in the trailer", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"wrong CRC", corrupt([](auto& b) { b[b.size() - 8] ^= 0x01; })},
        {"wrong size trailer", corrupt([](auto& b) { b[b.size() - 1] = 0xFF; })},
        {"corrupt data", corrupt([](auto& b) { b[b.size() / 2] ^= 0xFF; })},
        {"wrong method", corrupt([](auto& b) { b[2] = 7; })},
        {"trailing bytes", corrupt([](auto& b) {
             b.insert(b.end(), {0, 0, 0, 0});
         })},
    };
    for (const auto& c : cases)
        EXPECT_THROW(ZipLibUtils::Uncompress(c.bytes), GzipError) << c.name;
}

TEST(ZipLibUtils, WorksFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &matches] {
            auto data = TextBytes(50000 + static_cast<std::size_t>(t) * 1000);
            for (int i = 0; i < 20; ++i)
                matches[t] += ZipLibUtils::Uncompress(*ZipLibUtils::Compress(data)) == data;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(matches, ElementsAre(20, 20, 20, 20));
}

}  // namespace
}  // namespace Tessel
