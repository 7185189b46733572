// Reading and verifying manifests: what is refused and why, and signatures that do not
// hold for the bytes or the key.

#include <gtest/gtest.h>

#include <string>

#include "tests/update/UpdateFixture.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

namespace Tessel::update {
namespace {

using testing::SignedHex;

const std::string kSha(64, 'a');

std::string ManifestWith(const std::string& files, int version = 2, int base = 1) {
    return "{\"version\":" + std::to_string(version) + ",\"baseVersion\":" + std::to_string(base) +
           ",\"files\":[" + files + "]}";
}

std::string File(const std::string& path, const std::string& extra = "") {
    return "{\"path\":\"" + path + "\",\"size\":3,\"sha256\":\"" + kSha + "\"" + extra + "}";
}

std::vector<std::uint8_t> AsBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

struct Refusal {
    const char* name;
    std::string json;
    const char* error;
};

TEST(UpdateManifest, RefusesWhatCannotBeAnUpdate) {
    const Refusal cases[] = {
        {"parent path", ManifestWith(File("../escape.ab")), "leaves the update folder"},
        {"nested parent", ManifestWith(File("ui/../../x")), "leaves the update folder"},
        {"absolute", ManifestWith(File("/etc/passwd")), "leaves the update folder"},
        {"backslash", ManifestWith(File("ui\\\\x.ab")), "leaves the update folder"},
        {"empty part", ManifestWith(File("ui//x.ab")), "leaves the update folder"},
        {"dot part", ManifestWith(File("./x.ab")), "leaves the update folder"},
        {"drive", ManifestWith(File("c:x.ab")), "leaves the update folder"},
        {"twice", ManifestWith(File("a.ab") + "," + File("a.ab")), "lists a.ab twice"},
        {"short sha", ManifestWith("{\"path\":\"a.ab\",\"size\":3,\"sha256\":\"abc\"}"),
         "no valid SHA-256"},
        {"negative size",
         ManifestWith("{\"path\":\"a.ab\",\"size\":-1,\"sha256\":\"" + kSha + "\"}"),
         "impossible size"},
        {"huge size", ManifestWith("{\"path\":\"a.ab\",\"size\":1e30,\"sha256\":\"" + kSha + "\"}"),
         "impossible size"},
        {"unknown kind", ManifestWith(File("script", ",\"kind\":\"zip\"")), "is unknown"},
        {"not newer", ManifestWith(File("a.ab"), 1, 1), "above its base version"},
        {"version too large",
         "{\"version\":4294967297,\"baseVersion\":1,\"files\":[" + File("a.ab") + "]}",
         "is not a version number"},
        {"version not whole",
         "{\"version\":2.5,\"baseVersion\":1,\"files\":[" + File("a.ab") + "]}",
         "is not a version number"},
        {"no files", "{\"version\":2,\"baseVersion\":1}", "cannot be read"},
        {"not json", "{\"version\":", "cannot be read"},
    };
    for (const Refusal& c : cases) {
        try {
            UpdateManifest::Parse(AsBytes(c.json));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UpdateError& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(UpdateManifest, ReadsBackWhatItWrites) {
    UpdateManifest manifest;
    manifest.version = 7;
    manifest.baseVersion = 5;
    manifest.scriptKind = ScriptKind::Patch;
    manifest.files = {
        {"script", 10, kSha}, {"resconfig.jz", 4, kSha}, {"ui/a b.ab", 1u << 20, kSha}};
    const std::string json = manifest.ToJson();
    const UpdateManifest read = UpdateManifest::Parse(AsBytes(json));
    EXPECT_EQ(read.version, 7);
    EXPECT_EQ(read.baseVersion, 5);
    EXPECT_EQ(read.scriptKind, ScriptKind::Patch);
    ASSERT_EQ(read.files.size(), 3u);
    EXPECT_EQ(read.files[2].path, "ui/a b.ab");
    EXPECT_EQ(read.TotalBytes(), 14u + (1u << 20));
}

TEST(UpdateManifest, SignatureMustHoldForTheseBytesAndTheBuildKey) {
    const std::string json = ManifestWith(File("script"));
    const std::string signature = SignedHex(json);
    const auto& key = BuildPublicKey();
    EXPECT_EQ(UpdateManifest::Verify(AsBytes(json), AsBytes(signature + "\n"), key).version, 2);

    std::string flipped = json;
    flipped[flipped.find("\"version\":2") + 10] = '3';
    std::string badSignature = signature;
    badSignature[10] = badSignature[10] == '0' ? '1' : '0';
    std::vector<std::uint8_t> otherKey = key;
    otherKey[0] ^= 1;
    struct Case {
        const char* name;
        std::string json;
        std::string signature;
        std::vector<std::uint8_t> key;
    } cases[] = {
        {"changed manifest", flipped, signature, key},
        {"changed signature", json, badSignature, key},
        {"another key", json, signature, otherKey},
        {"empty signature", json, "", key},
        {"signature not hex", json, std::string(128, 'z'), key},
        {"short signature", json, signature.substr(0, 64), key},
    };
    for (const Case& c : cases) {
        try {
            UpdateManifest::Verify(AsBytes(c.json), AsBytes(c.signature), c.key);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const UpdateError& error) {
            EXPECT_STREQ(error.what(), "the manifest signature does not verify") << c.name;
        }
    }
}

}  // namespace
}  // namespace Tessel::update
