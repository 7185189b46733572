// Update files fetched from a real loopback server: resuming where a cut left off, a
// server that ignores ranges, and bodies that do not match the manifest.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/support/HttpTestServer.h"
#include "tests/update/UpdateFixture.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateDownload.h"

namespace Tessel::update {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

std::string Body(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return body;
}

// Serves `body` at path in chunks (ranges handled by the server library), counting the
// bytes it sends; `cutAt` stops the first response after that many bytes.
struct BlobRoute {
    std::string body;
    std::atomic<std::size_t> sent{0};
    std::atomic<std::size_t> cutAt{0};
    std::atomic<bool> ignoreRange{false};

    void Add(testing::HttpTestServer& server, const std::string& path) {
        server.server().Get(path, [this](const httplib::Request& req, httplib::Response& res) {
            // A server that knows no ranges: the library would otherwise slice the body.
            if (ignoreRange)
                const_cast<httplib::Request&>(req).ranges.clear();
            res.set_content_provider(
                body.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    const std::size_t count = std::min(length, kChunk);
                    const std::size_t cut = cutAt.exchange(0);
                    if (cut != 0 && offset >= cut)
                        return false;
                    sent += count;
                    sink.write(body.data() + offset, count);
                    if (cut != 0)
                        cutAt = cut;
                    return true;
                });
        });
    }
};

UpdateManifest ManifestFor(const std::string& path, const std::string& body) {
    UpdateManifest manifest;
    manifest.version = 2;
    manifest.baseVersion = 1;
    manifest.files = {
        {path, body.size(),
         Sha256Hex({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()})}};
    return manifest;
}

TEST(UpdateDownload, ResumesAfterACutFetchingOnlyTheRest) {
    testing::HttpTestServer server;
    BlobRoute blob;
    blob.body = Body(1 << 20);
    blob.Add(server, "/u/big.ab");
    server.Start();
    TempDir dir;
    const UpdateManifest manifest = ManifestFor("big.ab", blob.body);
    const std::string url = server.Url("/u/manifest.json");

    blob.cutAt = blob.body.size() / 2;
    TransferProgress first;
    EXPECT_THROW(FetchFiles(manifest, url, dir.path(), first), UpdateError);
    const std::uint64_t kept = fs::file_size(dir.path() / "big.ab.part");
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, blob.body.size() / 2);
    EXPECT_FALSE(fs::exists(dir.path() / "big.ab"));

    blob.sent = 0;
    TransferProgress second;
    FetchFiles(manifest, url, dir.path(), second);
    EXPECT_LE(blob.sent.load(), blob.body.size() - kept + kChunk);
    EXPECT_EQ(second.bytes.load(), blob.body.size());
    EXPECT_EQ(testing::ReadText(dir.path() / "big.ab"), blob.body);
    EXPECT_FALSE(fs::exists(dir.path() / "big.ab.part"));
    const auto seen = server.Seen("/u/big.ab");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Header("Range"), "");
    EXPECT_EQ(seen[1].Header("Range"), "bytes=" + std::to_string(kept) + "-");

    // A file already complete is not fetched again.
    TransferProgress third;
    FetchFiles(manifest, url, dir.path(), third);
    EXPECT_EQ(server.Seen("/u/big.ab").size(), 2u);
}

TEST(UpdateDownload, AServerThatIgnoresTheRangeStartsTheFileOver) {
    testing::HttpTestServer server;
    BlobRoute blob;
    blob.body = Body(300000);
    blob.ignoreRange = true;
    blob.Add(server, "/u/a.ab");
    server.Start();
    TempDir dir;
    testing::WriteText(dir.path() / "a.ab.part", blob.body.substr(0, 1000));
    TransferProgress progress;
    FetchFiles(ManifestFor("a.ab", blob.body), server.Url("/u/manifest.json"), dir.path(),
               progress);
    EXPECT_EQ(testing::ReadText(dir.path() / "a.ab"), blob.body);
    EXPECT_EQ(progress.bytes.load(), blob.body.size());
}

TEST(UpdateDownload, BodiesThatDoNotMatchTheManifestAreRefused) {
    testing::HttpTestServer server;
    const std::string body = Body(5000);
    server.server().Get("/u/file.ab", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.Start();
    UpdateManifest longer = ManifestFor("file.ab", body + "more");
    UpdateManifest shorter = ManifestFor("file.ab", body.substr(0, 100));
    UpdateManifest otherSha = ManifestFor("file.ab", body);
    otherSha.files[0].sha256 = std::string(64, '0');
    UpdateManifest missing = ManifestFor("gone.ab", body);
    struct Case {
        const char* name;
        UpdateManifest manifest;
        const char* error;
    } cases[] = {
        {"short body", longer, "the body ended at 5000 of 5004 bytes"},
        {"long body", shorter, "more bytes than the manifest lists"},
        {"wrong digest", otherSha, "the SHA-256 does not match the manifest"},
        {"not found", missing, "HTTP status 404"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TransferProgress progress;
        try {
            FetchFiles(c.manifest, server.Url("/u/manifest.json"), dir.path(), progress);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UpdateError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << c.name << ": " << error.what();
        }
        EXPECT_FALSE(fs::exists(dir.path() / c.manifest.files[0].path)) << c.name;
    }
}

TEST(UpdateDownload, SmallAnswersAreBoundedAndFilesAreSiblingsOfTheManifest) {
    testing::HttpTestServer server;
    server.server().Get("/m.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000, 'x'), "application/json");
    });
    server.Start();
    EXPECT_EQ(FetchBytes(server.Url("/m.json"), 2000).size(), 2000u);
    EXPECT_THROW(FetchBytes(server.Url("/m.json"), 1999), UpdateError);

    EXPECT_EQ(SiblingUrl("http://h/a/b/manifest.json", "ui/x.ab"), "http://h/a/b/ui/x.ab");
    EXPECT_EQ(SiblingUrl("http://h/a/manifest.json?sig=1#top", "script"), "http://h/a/script");
}

}  // namespace
}  // namespace Tessel::update
