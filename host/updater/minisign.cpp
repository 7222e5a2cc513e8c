/*
 * Verifies minisign signatures with libsodium, over data held in memory or read in pieces. Both
 * entry points start with parse(), which decodes the key and the signature file and compares their
 * key ids before any data is read. They then give finish() the message that was signed: the
 * BLAKE2b-512 hash for "ED", the data itself for "Ed". finish() checks the data's signature first
 * and the trusted comment's second, so a comment is returned only after both hold.
 */
#include "updater/minisign.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <sodium.h>

namespace korvane::updater {

namespace {

// In the decoded key and in the decoded signature the id follows a two-byte algorithm tag, so the
// key or signature proper starts at byte 2 + 8 = 10.
constexpr size_t kKeyIdLen = 8;
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The status is static so that calls after a failed initialisation throw too, although the lambda
// ran only once. sodium_init() returns 1 when the library is already initialised, so only a
// negative value is a failure.
void ensure_sodium() {
    static std::once_flag once;
    static int status = 0;
    std::call_once(once, [] { status = sodium_init(); });
    if (status < 0) throw SignatureError("the signature library could not be initialised");
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// The lines of a minisign file, line endings (LF or CRLF) removed.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    // A final line ending adds no empty line ("a\nb\n" gives two), but empty lines in between are
    // kept, which matters because parse() picks signature lines by position.
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::string hex_key_id(const uint8_t* id) {
    // minisign prints the key id as a little-endian 64-bit number.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Starts at the last byte because the number is little-endian: the bytes 01 02 03 04 05 06 07
    // 08 print as 0807060504030201.
    for (int i = static_cast<int>(kKeyIdLen) - 1; i >= 0; --i) {
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

}  // namespace

std::string decode_base64(std::string_view text, std::string_view what) {
    ensure_sodium();
    text = trim(text);
    // Room for the largest result: 4 characters give at most 3 bytes, and the extra 3 cover a
    // remainder. The 56 characters of a 42-byte key get 45 bytes here; resize() cuts that to 42.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium may stop at a character it does not know and still report
    // success, so the end must be compared with the end of the text. Whitespace inside the text
    // fails that way too.
    if (text.empty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        throw SignatureError(std::string(what) + " is not valid Base64");
    out.resize(len);
    return out;
}

namespace {

// A signature and its key, decoded and checked for form; the data is checked by finish().
struct Parsed {
    std::string key_raw;
    std::string sig_raw;
    std::string comment;
    // Its length is not checked until finish().
    std::string global;
    bool prehashed = false;
    // Points into key_raw, so it is valid only while this object lives, and only after parse() has
    // checked the length.
    const uint8_t* pk() const { return reinterpret_cast<const uint8_t*>(key_raw.data() + 2 + kKeyIdLen); }
    const uint8_t* sig() const { return reinterpret_cast<const uint8_t*>(sig_raw.data() + 2 + kKeyIdLen); }
};

Parsed parse(std::string_view signature_b64, std::string_view public_key_b64) {
    ensure_sodium();
    Parsed p;

    // Public key: "untrusted comment: …" then Base64 of "Ed" + key id (8) + Ed25519 key (32).
    const std::string key_file = decode_base64(public_key_b64, "the update public key");
    // The first line that is neither blank nor an untrusted comment is taken as the key. If there
    // is none, key_raw stays empty and the length check below refuses it.
    for (std::string_view line : lines_of(key_file)) {
        line = trim(line);
        if (line.empty() || line.starts_with(kUntrusted)) continue;
        p.key_raw = decode_base64(line, "the update public key");
        break;
    }
    // 2 + 8 + 32 = 42 bytes.
    if (p.key_raw.size() != 2 + kKeyIdLen + crypto_sign_PUBLICKEYBYTES || p.key_raw.compare(0, 2, "Ed") != 0)
        throw SignatureError("the update public key is not a minisign public key");
    const auto* key_id = reinterpret_cast<const uint8_t*>(p.key_raw.data() + 2);

    // Signature file: untrusted comment, signature line, trusted comment, global signature.
    const std::string sig_file = decode_base64(signature_b64, "the update signature");
    const auto lines = lines_of(sig_file);
    // The count is tested first, which keeps the indexing below in range.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        throw SignatureError("the update signature is not a minisign signature file");
    p.sig_raw = decode_base64(lines[1], "the update signature");
    if (p.sig_raw.size() != 2 + kKeyIdLen + crypto_sign_BYTES)
        throw SignatureError("the update signature is not a minisign signature");
    p.prehashed = p.sig_raw.compare(0, 2, "ED") == 0;
    if (!p.prehashed && p.sig_raw.compare(0, 2, "Ed") != 0)
        throw SignatureError("the update signature uses an unknown algorithm");
    const auto* sig_key_id = reinterpret_cast<const uint8_t*>(p.sig_raw.data() + 2);
    // Equal ids prove nothing by themselves; this gives a clearer message than a failed
    // verification would.
    if (std::memcmp(sig_key_id, key_id, kKeyIdLen) != 0)
        throw SignatureError("the update was signed with another key (key id " + hex_key_id(sig_key_id) + ", expected " +
                             hex_key_id(key_id) + ")");
    p.comment = std::string(lines[2].substr(kTrusted.size()));
    p.global = decode_base64(lines[3], "the update signature");
    return p;
}

// `message` is the data's BLAKE2b-512 hash for a hashed signature, else the data itself.
VerifiedSignature finish(const Parsed& p, std::span<const uint8_t> message) {
    if (crypto_sign_verify_detached(p.sig(), message.data(), message.size(), p.pk()) != 0)
        throw SignatureError("the update's signature does not match its content");
    // The global signature covers the signature bytes followed by the trusted comment text.
    if (p.global.size() != crypto_sign_BYTES) throw SignatureError("the update signature's trusted comment is not signed");
    // Just the 64 signature bytes go in, without tag and key id, followed by the comment without
    // its "trusted comment: " prefix.
    std::vector<uint8_t> signed_part(p.sig(), p.sig() + crypto_sign_BYTES);
    signed_part.insert(signed_part.end(), p.comment.begin(), p.comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<const uint8_t*>(p.global.data()), signed_part.data(), signed_part.size(),
                                    p.pk()) != 0)
        throw SignatureError("the update signature's trusted comment does not verify");
    return {p.comment};
}

}  // namespace

VerifiedSignature verify_minisign(std::span<const uint8_t> data, std::string_view signature_b64,
                                  std::string_view public_key_b64) {
    const Parsed p = parse(signature_b64, public_key_b64);
    if (!p.prehashed) return finish(p, data);
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    return finish(p, hash);
}

VerifiedSignature verify_minisign_stream(const std::function<size_t(std::span<uint8_t> buffer)>& read,
                                         const std::function<std::span<const uint8_t>()>& whole, std::string_view signature_b64,
                                         std::string_view public_key_b64) {
    const Parsed p = parse(signature_b64, public_key_b64);
    // `whole` is called only on this path, and `read` only on the other.
    if (!p.prehashed) return finish(p, whole());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<uint8_t> buffer(64 * 1024);
    // Pieces may be of any length up to the buffer's; how the data is split does not change the
    // hash.
    for (size_t n; (n = read(buffer)) > 0;) crypto_generichash_update(&state, buffer.data(), n);
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return finish(p, hash);
}

}  // namespace korvane::updater
