#pragma once
// Verification of minisign signatures with libsodium.
//
// The public key is the Base64 text of the whole minisign public-key file (comment line and key
// line); the signature is the Base64 text of the whole .minisig file. Both signature algorithms are
// accepted: "ED" signs the BLAKE2b-512 hash of the data (minisign's default), legacy "Ed" signs
// the data itself. The trusted comment is covered by the global signature and checked too.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane::updater {

class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VerifiedSignature {
    std::string trusted_comment;
};

// Throws SignatureError with the reason unless `signature_b64` is a valid signature of `data` by
// the key in `public_key_b64`.
VerifiedSignature verify_minisign(std::span<const uint8_t> data, std::string_view signature_b64, std::string_view public_key_b64);

// The same for data read in pieces: `read` fills the buffer and returns how many bytes it gave (0
// at the end). A hashed ("ED") signature is checked from the pieces alone; a legacy "Ed" one, which
// signs the data itself, asks `whole` for all of it at once.
VerifiedSignature verify_minisign_stream(const std::function<size_t(std::span<uint8_t> buffer)>& read,
                                         const std::function<std::span<const uint8_t>()>& whole, std::string_view signature_b64,
                                         std::string_view public_key_b64);

// Decodes standard Base64 (padding required, surrounding whitespace ignored). Throws
// SignatureError naming `what` when the text is not Base64.
std::string decode_base64(std::string_view text, std::string_view what);

}  // namespace korvane::updater
