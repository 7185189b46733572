#include "bytes/ByteArray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes/ByteErrors.h"
#include "bytes/ZipLibUtils.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

TEST(ByteArray, UnCompressRunsOnceAndCompressEveryTime) {
    const Bytes text(5000, 'a');
    ByteArray array(*ZipLibUtils::Compress(*ZipLibUtils::Compress(text)));
    array.UnCompress();
    const Bytes once = *array.bytes();
    array.UnCompress();
    EXPECT_EQ(*array.bytes(), once);
    EXPECT_EQ(ZipLibUtils::Uncompress(once), text);

    ByteArray plain(text);
    plain.Compress();
    plain.Compress();
    EXPECT_EQ(ZipLibUtils::Uncompress(*ZipLibUtils::Uncompress(*plain.bytes())), text);
    plain.UnCompress();  // Compress cleared the flag, so this expands one layer
    EXPECT_EQ(ZipLibUtils::Uncompress(*plain.bytes()), text);
}

TEST(ByteArray, FailedUnCompressLeavesNoArray) {
    Tessel::testing::LogCapture log;
    ByteArray array(Bytes{1, 2, 3});
    array.UnCompress();
    EXPECT_FALSE(array.bytes());
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(log.At(engine::LogSeverity::Error).size(), 1u);
    EXPECT_EQ(array.ToUTF8String(), "");
}

TEST(ByteArray, CopySharesTheArray) {
    ByteArray array(Bytes{1, 2});
    ByteArray copy = ByteArray::Copy(array);
    (*array.bytes())[0] = 7;
    EXPECT_THAT(*copy.bytes(), ElementsAre(7, 2));
    auto shared = std::make_shared<Bytes>(Bytes{3});
    EXPECT_EQ(ByteArray(shared).bytes(), shared);
}

TEST(ByteArray, TextAndBase64Conversions) {
    ByteArray text = ByteArray::CreateFromUtf8("h\xC3\xA9llo");
    EXPECT_EQ(text.Length(), 6);
    EXPECT_EQ(text.ToUTF8String(), "h\xC3\xA9llo");
    EXPECT_EQ(text.ToEncodingString(), "h\xC3\xA9llo");
    EXPECT_EQ(text.ToBase64String(), "aMOpbGxv");
    EXPECT_THAT(*ByteArray::CreateFromBase64("aMOpbGxv").bytes(),
                ElementsAre('h', 0xC3, 0xA9, 'l', 'l', 'o'));
    EXPECT_EQ(ByteArray(Bytes{'a', 0xFF, 'b'}).ToUTF8String(),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_THROW(ByteArray::CreateFromBase64("a$=="), EncodingError);
}

TEST(ByteArray, CreateFromWWWTakesOnlyFinishedSuccessfulDownloads) {
    EXPECT_FALSE(ByteArray::CreateFromWWW(nullptr));
    auto running = engine::WebRequest::Get("file:///running");
    EXPECT_FALSE(ByteArray::CreateFromWWW(running));
    auto failed = engine::WebRequest::Get("file:///failed");
    failed->Fail("404 Not Found");
    EXPECT_FALSE(ByteArray::CreateFromWWW(failed));

    auto done = engine::WebRequest::Get("file:///done");
    engine::WebResponse response;
    response.responseCode = 200;
    response.data = {5, 6, 7};
    done->Complete(response);
    auto bytes = ByteArray::CreateFromWWW(done);
    ASSERT_TRUE(bytes);
    EXPECT_THAT(*bytes->bytes(), ElementsAre(5, 6, 7));
}

}  // namespace
}  // namespace Tessel
