/*
 * Checks verify_minisign against keys and signatures made by the real minisign program, so both
 * sides have to agree on the file format. The keys and a signed artifact are made once and shared;
 * the tests work on copies of the data and on signature texts held in strings. The rejections
 * start from valid input with one part exchanged or damaged, and the error has to name that part.
 */
#include <gtest/gtest.h>

#include "support.hpp"
#include "updater/minisign.hpp"

namespace korvane::updater {
namespace {

using namespace test;

// The members are static because SetUpTestSuite runs once, before any fixture object exists; this
// saves starting minisign for new keys in each test.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        ours = new KeyPair(make_key(dir->path(), "ours"));
        other = new KeyPair(make_key(dir->path(), "other"));
        std::string content(300'000, '\0');
        // A fixed pattern instead of random bytes, so failures repeat: the first values are 7, 138
        // and 18 (269 % 251).
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
        artifact = new std::string(content);
        write_file(*dir / "artifact", content);
    }
    static void TearDownTestSuite() {
        delete artifact;
        delete other;
        delete ours;
        // Goes last, as deleting it removes the folder with the key files and the artifact.
        delete dir;
    }
    // Returns a fresh copy, so a test may change its bytes without affecting the others.
    static std::vector<uint8_t> data() { return bytes_of(*artifact); }

    static inline TempDir* dir = nullptr;
    static inline KeyPair* ours = nullptr;
    static inline KeyPair* other = nullptr;
    static inline std::string* artifact = nullptr;
};

// 152 characters stand for 112 to 114 bytes, which is the whole file with its comment line; the
// 42-byte key by itself would take 56.
TEST_F(Minisign, KeyFileIsThe152CharacterBase64Text) { EXPECT_EQ(ours->pub_b64.size(), 152u); }

// The caller does not say which kind of signature it passes; verify_minisign has to tell from the
// signature itself. It hands back the trusted comment, in the second case the default text of
// sign().
TEST_F(Minisign, AcceptsHashedAndLegacySignaturesOfTheKey) {
    const std::string hashed = sign(*ours, *dir / "artifact", false, "release 0.4.1");
    EXPECT_EQ(verify_minisign(data(), hashed, ours->pub_b64).trusted_comment, "release 0.4.1");
    const std::string legacy = sign(*ours, *dir / "artifact", true);
    EXPECT_EQ(verify_minisign(data(), legacy, ours->pub_b64).trusted_comment, "korvane test");
}

TEST_F(Minisign, RejectsBadSignatures) {
    // Each call overwrites artifact.minisig, so the returned strings are what keeps the three
    // signatures apart.
    const std::string good = sign(*ours, *dir / "artifact");
    const std::string legacy_good = sign(*ours, *dir / "artifact", true);
    const std::string by_other = sign(*other, *dir / "artifact");
    const std::string sig_file = read_file(*dir / "artifact.minisig");  // the last one signed: by `other`

    std::vector<uint8_t> flipped = data();
    // Changes a single bit in the middle, at byte 150,000.
    flipped[flipped.size() / 2] ^= 0x01;
    std::vector<uint8_t> truncated_data = data();
    truncated_data.pop_back();

    // Re-encodes a changed signature file.
    auto b64 = [&](const std::string& text) {
        // base64_file works on files, so the text takes a detour through a scratch file that each
        // call overwrites.
        write_file(*dir / "edited", text);
        return base64_file(*dir / "edited");
    };
    const std::string good_file = decode_base64(good, "x");
    std::string comment_changed = good_file;
    // 12 is the length of the replaced text. The signature over the data stays valid, so just the
    // second signature, which covers the comment, can catch this.
    comment_changed.replace(comment_changed.find("korvane test"), 12, "korvane TEST");

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::string signature;
        std::string key;
        const char* reason;
    } cases[] = {
        {"flipped byte", flipped, good, ours->pub_b64, "does not match its content"},
        {"flipped byte, legacy", flipped, legacy_good, ours->pub_b64, "does not match its content"},
        {"truncated data", truncated_data, good, ours->pub_b64, "does not match its content"},
        {"other key", data(), by_other, ours->pub_b64, "signed with another key"},
        {"other key's public key", data(), good, other->pub_b64, "signed with another key"},
        {"signature not Base64", data(), "not*base64!", ours->pub_b64, "signature is not valid Base64"},
        {"signature Base64 cut short", data(), good.substr(0, good.size() - 3), ours->pub_b64, "not valid Base64"},
        {"signature file truncated", data(), b64(good_file.substr(0, good_file.size() / 2)), ours->pub_b64,
         "not a minisign signature"},
        {"empty signature", data(), "", ours->pub_b64, "not valid Base64"},
        {"trusted comment changed", data(), b64(comment_changed), ours->pub_b64, "trusted comment does not verify"},
        {"public key not Base64", data(), good, "%%%", "public key is not valid Base64"},
        {"public key truncated", data(), good, ours->pub_b64.substr(0, 100), "public key"},
        {"signature file as key", data(), good, b64(sig_file), "not a minisign public key"},
    };
    for (const auto& c : cases) {
        try {
            verify_minisign(c.data, c.signature, c.key);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SignatureError& e) {
            // A part of the message is enough, but it has to fit the case: a wrong key must be
            // reported as such and not as changed content.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace korvane::updater
