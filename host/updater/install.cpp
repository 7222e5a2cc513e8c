/*
 * Swaps the installed program for update bytes in one atomic step and finds out which file that
 * is. `install` repeats `preflight`, has `check_executable` read the ELF header, and only then
 * creates a temporary file in the target's own folder, so that the rename stays within one
 * filesystem. The order write, fsync, fchmod, close, rename matters: a failed step throws
 * UpdateError while the old program is still in place, and TempFile cleans up as the stack
 * unwinds. The signature is not checked here; the caller must have done that.
 */
#include "updater/install.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/feed.hpp"

namespace korvane::updater {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Closes and removes the temporary file unless it was renamed into place.
struct TempFile {
    // -1 means nothing to close. `install` resets it after its own close, so the destructor cannot
    // close a descriptor number that has been reused.
    int fd = -1;
    // Stays empty until the file exists, so a failed creation unlinks nothing.
    std::string path;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// Puts the new directory entry on disk; fsync of the file alone does not cover its name.
void fsync_dir(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

}  // namespace

// Tests the folder for write permission, not the file, because a rename changes the directory
// entry and never writes into the old program.
void ExecutableReplacer::preflight() const {
    struct stat st{};
    if (::stat(target_.c_str(), &st) != 0)
        throw UpdateError("the installed program " + target_.string() + " cannot be found: " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) throw UpdateError("the installed program " + target_.string() + " is not a regular file");
    const auto dir = target_.parent_path();
    if (::access(dir.c_str(), W_OK) != 0)
        throw UpdateError("the program's folder " + dir.string() + " is not writable: " + errno_text(errno));
}

std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#else
#error "unknown processor: name it for the update feed"
#endif
}

void check_executable(std::span<const uint8_t> bytes, std::string_view arch) {
    struct Machine {
        std::string_view arch;
        uint8_t word;  // ELFCLASS32 = 1, ELFCLASS64 = 2
        uint16_t machine;
    };
    static constexpr Machine kMachines[] = {{"x86_64", 2, 62}, {"aarch64", 2, 183}, {"x86", 1, 3}, {"arm", 1, 40}};
    const Machine* expected = nullptr;
    for (const auto& m : kMachines)
        if (m.arch == arch) expected = &m;
    if (!expected) throw UpdateError("no program can be checked for the processor `" + std::string(arch) + "`");

    const auto refuse = [&](const std::string& why) {
        throw UpdateError("the update is not a program for this computer (" + why + ")");
    };
    // The size test comes first: it keeps the fixed indexes below, up to 19, inside the span.
    if (bytes.size() < 52 || bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
        refuse("not an ELF file");
    // Low byte first: bytes 0x3e 0x00 at offset 18 give 62, which is x86_64. A big-endian file is
    // refused before either value is used.
    const uint16_t type = static_cast<uint16_t>(bytes[16] | bytes[17] << 8);
    const uint16_t machine = static_cast<uint16_t>(bytes[18] | bytes[19] << 8);
    // All four processors are little-endian.
    if (bytes[5] != 1) refuse("big-endian");
    if (bytes[4] != expected->word) refuse(bytes[4] == 2 ? "64-bit" : "32-bit");
    // Type 2 is a fixed-address executable; position-independent executables carry type 3, like
    // shared libraries.
    if (type != 2 && type != 3) refuse("an ELF file that is not an executable");
    if (machine != expected->machine)
        refuse("an executable for machine type " + std::to_string(machine) + ", not " + std::string(arch));
}

void ExecutableReplacer::install(std::span<const uint8_t> verified) {
    // Repeated although callers run it before the download, since the folder may have changed
    // meanwhile.
    preflight();
    // Checked before anything is written: a file that is no program for this machine would leave
    // the user without a working program.
    check_executable(verified, arch_);
    const auto dir = target_.parent_path();
    TempFile tmp;
    std::string templ = (dir / ("." + target_.filename().string() + ".update-XXXXXX")).string();
    // mkstemp creates the file with mode 0600 and O_EXCL: nobody else can have opened it.
    tmp.fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (tmp.fd < 0) throw UpdateError("the program's folder " + dir.string() + " is not writable: " + errno_text(errno));
    // mkostemp has replaced the X's in `templ` with the real name.
    tmp.path = templ;

    // A write may take only part: if the first of 200000 bytes takes 4096, the next asks for
    // 195904.
    size_t done = 0;
    while (done < verified.size()) {
        const ssize_t n = ::write(tmp.fd, verified.data() + done, verified.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so EIO stands in; carrying on would loop forever.
        if (n <= 0) throw UpdateError("writing the update failed: " + errno_text(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    // Must precede the rename, or a crash could leave the program's name on incomplete content.
    if (::fsync(tmp.fd) != 0) throw UpdateError("writing the update failed: " + errno_text(errno));
    // Executable only now, after the signature was verified and the bytes are on disk.
    if (::fchmod(tmp.fd, 0755) != 0) throw UpdateError("making the update executable failed: " + errno_text(errno));
    // Close can still report a delayed write error, so it counts as a failed write.
    if (::close(tmp.fd) != 0) {
        tmp.fd = -1;
        throw UpdateError("writing the update failed: " + errno_text(errno));
    }
    tmp.fd = -1;
    if (::rename(tmp.path.c_str(), target_.c_str()) != 0)
        throw UpdateError("replacing " + target_.string() + " failed: " + errno_text(errno));
    tmp.keep = true;
    fsync_dir(dir);
}

std::filesystem::path running_executable() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) throw UpdateError("the running program's file cannot be found: " + ec.message());
    constexpr std::string_view kDeleted = " (deleted)";
    // "/opt/app (deleted)" becomes "/opt/app", so a second install from the same process still
    // finds its target.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

std::unique_ptr<Installer> platform_installer() {
#ifdef _WIN32
#error "the Windows installer (NSIS setup, silent, then exit 0) is not built yet"
#else
    return std::make_unique<ExecutableReplacer>(running_executable());
#endif
}

}  // namespace korvane::updater
