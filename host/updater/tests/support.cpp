/*
 * Supplies the tests with temporary folders, made-up ELF programs, minisign keys and signatures,
 * and a local HTTPS server. Programs are built from the header of the running test binary, while
 * keys, certificates and the server come from command-line tools started through a shell or exec.
 * Failures are thrown as std::runtime_error, so a broken setup ends a test instead of giving it
 * wrong data. The server serves files from its own folder: construct it, store a response with
 * answer, then request the address that url returns.
 */
#include "support.hpp"

#include "updater/install.hpp"
#include "updater/updater.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane::updater::test {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, hence the writable copy. The folder it
    // makes is open to its owner only, so a test that switches users has to widen the mode first.
    std::string templ = (fs::temp_directory_path() / "korvane-updater-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

// A test may have left the folder read-only, which would make removing its contents fail, so the
// owner's rights are added back first. The error_code overloads keep file system errors from being
// thrown out of a destructor.
TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// 64 bytes is the size of a 64-bit ELF header. Taking it from the running binary gives the word
// size, byte order and machine of this build without writing them out.
std::string program_bytes(const std::string& body) { return read_file("/proc/self/exe").substr(0, 64) + body; }

std::string program_with_version(const std::string& version) {
    // The test program's own ELF header (64-bit), then the names, the version text and three
    // section headers: none, the names, ".korvane_version".
    std::string out = program_bytes("");
    // The length is given because the text contains zero bytes; without it the string would end at
    // the first one and be empty. Names are found by offset: ".shstrtab" starts at 1 and
    // ".korvane_version" at 11.
    const std::string names = std::string("\0.shstrtab\0.korvane_version\0", 28);
    const size_t names_at = out.size();
    out += names;
    const size_t version_at = out.size();
    out += version + '\0';
    // Rounds up to a multiple of 8. For "0.5.0" the names end at 92 and the version with its zero
    // at 98, so the headers start at 104.
    out.resize((out.size() + 7) / 8 * 8, '\0');
    const size_t headers_at = out.size();
    // Writes the low byte first, as a little-endian ELF file needs, over bytes that must already
    // exist.
    auto put = [&](size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
    };
    // Appends one 64-byte header with the name offset at 0, the file offset at 24 and the size at
    // 32. The remaining fields, the section type among them, stay zero.
    auto section = [&](uint32_t name, uint64_t offset, uint64_t size) {
        const size_t at = out.size();
        out.resize(at + 64, '\0');
        put(at, name, 4);
        put(at + 24, offset, 8);
        put(at + 32, size, 8);
    };
    // The order is fixed: the names have to be section 1, the index written at 0x3e below, and the
    // count at 0x3c must match these three calls.
    section(0, 0, 0);
    section(1, names_at, names.size());
    section(11, version_at, version.size() + 1);
    put(0x28, headers_at, 8);  // e_shoff
    put(0x3a, 64, 2);          // e_shentsize
    put(0x3c, 3, 2);           // e_shnum
    put(0x3e, 1, 2);           // e_shstrndx
    return out;
}

std::string comment_for(const std::string& version) {
    return release_comment("korvane-fraktionen-app", version, "linux", build_arch());
}

void run(const std::string& command) {
    const int rc = std::system(command.c_str());
    // The number shown is the raw status from system, so on Linux a command that exits with 1 is
    // reported as 256.
    if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + command);
}

std::string base64_file(const fs::path& p) {
    const fs::path out = p.string() + ".b64";
    // -w0 stops base64 from breaking its output into lines. Paths are only wrapped in single
    // quotes, so they must not contain one.
    run("base64 -w0 '" + p.string() + "' > '" + out.string() + "'");
    return read_file(out);
}

KeyPair make_key(const fs::path& dir, const std::string& name) {
    KeyPair k{dir / (name + ".pub"), dir / (name + ".key"), {}};
    // -W creates the key without a password, so that signing later runs without a prompt.
    run(std::string(MINISIGN_PROGRAM) + " -G -W -p '" + k.pub.string() + "' -s '" + k.sec.string() + "' >/dev/null");
    k.pub_b64 = base64_file(k.pub);
    return k;
}

std::string sign(const KeyPair& key, const fs::path& file, bool legacy, const std::string& comment) {
    const fs::path sig = file.string() + ".minisig";
    // -l asks minisign for the legacy signature format, and -t sets the trusted comment, which the
    // signature also covers. The comment stands in single quotes and must not contain one.
    run(std::string(MINISIGN_PROGRAM) + " -S " + (legacy ? "-l " : "") + "-s '" + key.sec.string() + "' -m '" + file.string() +
        "' -x '" + sig.string() + "' -t '" + comment + "' >/dev/null");
    return base64_file(sig);
}

HttpsServer::HttpsServer() {
    docroot_ = dir_ / "www";
    fs::create_directory(docroot_);
    const fs::path d = dir_.path();
    ca_ = d / "ca.pem";
    const std::string o = OPENSSL_PROGRAM;
    run(o + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + (d / "ca-key.pem").string() + "' -out '" +
        ca_.string() + "' -days 2 -subj '/CN=Korvane Test CA' 2>/dev/null");
    write_file(d / "ext.cnf", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    run(o + " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" + (d / "key.pem").string() + "' -out '" +
        (d / "csr.pem").string() + "' -subj '/CN=localhost' 2>/dev/null");
    run(o + " x509 -req -in '" + (d / "csr.pem").string() + "' -CA '" + ca_.string() + "' -CAkey '" +
        (d / "ca-key.pem").string() + "' -CAcreateserial -days 2 -extfile '" + (d / "ext.cnf").string() + "' -out '" +
        (d / "cert.pem").string() + "' 2>/dev/null");

    const fs::path log = d / "server.log";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // s_server with -HTTP looks up files relative to its working directory, so the child moves
        // to the document root before exec. Its standard output goes to the log, where the parent
        // looks for the port; port 0 lets the system pick a free one.
        if (::chdir(docroot_.c_str()) != 0) ::_exit(127);
        if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(127);
        const std::string cert = (d / "cert.pem").string(), key = (d / "key.pem").string();
        ::execl(OPENSSL_PROGRAM, "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(), "-key", key.c_str(),
                "-HTTP", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The server prints "ACCEPT 127.0.0.1:PORT" once it listens.
    const std::regex accept_line(R"(ACCEPT 127\.0\.0\.1:(\d+))");
    // Waits at most about 5 seconds, 200 rounds of 25 ms. The log may not exist yet in the first
    // rounds, so a failed read just counts as empty text.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        std::smatch m;
        std::string text;
        try {
            text = read_file(log);
        } catch (...) {
        }
        if (std::regex_search(text, m, accept_line)) port_ = std::stoi(m[1]);
        else std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (port_ == 0) throw std::runtime_error("the test HTTPS server did not start");
}

HttpsServer::~HttpsServer() {
    // A pid of zero or below would make kill address a group of processes. Waiting afterwards
    // reaps the child, so no zombie is left.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string HttpsServer::url(const std::string& name, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port_) + "/" + name;
}

// With -HTTP the server sends the file as it stands, so the status line and headers have to be
// part of it. No header is added here, not even a content length; the empty line before the body
// ends the header block.
void HttpsServer::answer(const std::string& name, const std::string& status, const std::vector<std::string>& headers,
                         const std::string& body) const {
    std::string r = "HTTP/1.1 " + status + "\r\n";
    for (const auto& h : headers) r += h + "\r\n";
    r += "\r\n" + body;
    write_file(docroot_ / name, r);
}

}  // namespace korvane::updater::test
