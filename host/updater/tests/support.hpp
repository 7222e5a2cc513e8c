#pragma once
// Shared helpers of the update client's tests: temporary folders, real minisign keys and
// signatures made with the minisign program, and a real HTTPS server on loopback.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace korvane::updater::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& bytes);
std::string base64_file(const fs::path& p);
std::vector<uint8_t> bytes_of(const std::string& s);

// Runs a shell command line; fails the test (throws) when it exits non-zero.
void run(const std::string& command);

// Bytes that pass the update client's check for an executable of this machine: the ELF header of
// this test program, followed by `body`.
std::string program_bytes(const std::string& body);

// Such bytes that also say, as the program does in its ".korvane_version" section, which version
// they are.
std::string program_with_version(const std::string& version);

// The trusted comment of a release of `version` of the program for this platform.
std::string comment_for(const std::string& version);

// A minisign key pair made by the minisign program (no password).
struct KeyPair {
    fs::path pub;
    fs::path sec;
    std::string pub_b64;  // Base64 of the whole public-key file, as compiled into the program
};
KeyPair make_key(const fs::path& dir, const std::string& name);

// Signs `file` with `key`; `legacy` makes an "Ed" signature of the data itself instead of the
// hashed "ED" one. Returns the Base64 of the whole .minisig file.
std::string sign(const KeyPair& key, const fs::path& file, bool legacy = false, const std::string& comment = "korvane test");

// A real HTTPS server (openssl s_server -HTTP) on 127.0.0.1 with a certificate of its own CA. Every
// request for /NAME answers with the bytes of the file NAME in docroot(), which holds a complete
// HTTP response (status line, headers, body): so each test states exactly what the server sends.
class HttpsServer {
public:
    HttpsServer();
    ~HttpsServer();
    const fs::path& docroot() const { return docroot_; }
    const fs::path& ca() const { return ca_; }
    int port() const { return port_; }
    std::string url(const std::string& name, const std::string& host = "localhost") const;
    // Writes the answer for /name.
    void answer(const std::string& name, const std::string& status, const std::vector<std::string>& headers,
                const std::string& body) const;

private:
    TempDir dir_;
    fs::path docroot_;
    fs::path ca_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace korvane::updater::test
