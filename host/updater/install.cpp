/*
 * Replaces the installed program with a downloaded one by way of a temporary file in the same
 * folder. A StagedFile is written, read back through a mapping and finally renamed over the
 * target, so the target's name refers to either the whole old program or the whole new one.
 * ExecutableReplacer guards that rename: it checks the place, the ELF header and the version
 * embedded in the file on disk. Signatures are not checked here; callers pass only content they
 * have already verified. remove_stale_staged_files clears what interrupted installs left, using
 * file locks to tell them from running ones.
 */
#include "updater/install.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/feed.hpp"
#include "updater/version.hpp"

namespace korvane::updater {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Syncing the folder makes the rename itself survive a power loss; syncing the file covers only
// its contents.
void fsync_dir(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename itself has already happened
    ::close(fd);
}

// For a target named "korvane" this gives ".korvane.update-". Creation and clean-up both build on
// it, so that the clean-up recognises the files created here.
std::string staged_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".update-"; }

// Does no bounds check: the caller makes sure that at + width lies within `b`. The bytes 34 12
// read with width 2 give 0x1234.
uint64_t little_endian(std::span<const uint8_t> b, size_t at, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

// A file mapped read-only for as long as this lives.
struct MappedFile {
    void* data = nullptr;
    size_t size = 0;
    // Leaves `data` null when the file cannot be opened, is not a regular file or is empty;
    // bytes() is then an empty span. O_NONBLOCK keeps the open from hanging on a FIFO, which the
    // S_ISREG test then turns away. The mapping remains valid after the descriptor is closed.
    explicit MappedFile(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (m != MAP_FAILED) {
                data = m;
                size = static_cast<size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data) ::munmap(data, size);
    }
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data), size}; }
};

}  // namespace

// Walks the ELF section table to the section named kVersionSection and returns its text. Offsets
// and sizes come from the file, so each is compared with the file's size before it is used, and
// anything that does not fit gives nullopt. The first test covers the 52 bytes of a 32-bit header,
// the later one the 64 bytes of a 64-bit header.
std::optional<std::string> embedded_version(std::span<const uint8_t> b) {
    if (b.size() < 52 || b[0] != 0x7f || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[5] != 1) return std::nullopt;
    const bool wide = b[4] == 2;
    if (!wide && b[4] != 1) return std::nullopt;
    if (wide && b.size() < 64) return std::nullopt;
    const uint64_t shoff = wide ? little_endian(b, 0x28, 8) : little_endian(b, 0x20, 4);
    const uint64_t entsize = little_endian(b, wide ? 0x3a : 0x2e, 2);
    const uint64_t count = little_endian(b, wide ? 0x3c : 0x30, 2);
    const uint64_t names_index = little_endian(b, wide ? 0x3e : 0x32, 2);
    // Dividing instead of multiplying count by entsize avoids overflow. In a file of 10,000 bytes
    // with the table at 8,000 and entries of 64 bytes, at most 2,000 / 64 = 31 entries are
    // accepted.
    if (entsize < (wide ? 64u : 40u) || names_index >= count || shoff > b.size() || count > (b.size() - shoff) / entsize)
        return std::nullopt;
    struct Section {
        uint64_t name, offset, size;
    };
    auto section = [&](uint64_t i) {
        const size_t at = static_cast<size_t>(shoff + i * entsize);
        return wide ? Section{little_endian(b, at, 4), little_endian(b, at + 24, 8), little_endian(b, at + 32, 8)}
                    : Section{little_endian(b, at, 4), little_endian(b, at + 16, 4), little_endian(b, at + 20, 4)};
    };
    // Written as a subtraction because offset + size could wrap around in 64 bits and seem to fit.
    auto within = [&](const Section& s) { return s.offset <= b.size() && s.size <= b.size() - s.offset; };
    const Section names = section(names_index);
    if (!within(names)) return std::nullopt;
    const std::string_view wanted = kVersionSection;
    for (uint64_t i = 0; i < count; ++i) {
        const Section s = section(i);
        // s.name is an offset into the name table. The wanted name and its closing NUL must both
        // fit between there and the table's end, which makes the reads below stay in bounds.
        if (s.name >= names.size || names.size - s.name < wanted.size() + 1) continue;
        const auto* name = reinterpret_cast<const char*>(b.data() + names.offset + s.name);
        // The NUL test rejects a longer section name that merely begins with the wanted one.
        if (std::string_view(name, wanted.size()) != wanted || name[wanted.size()] != '\0') continue;
        // The first section with the right name settles the result: if it is empty, longer than 64
        // bytes or out of bounds, no other is tried.
        if (!within(s) || s.size == 0 || s.size > 64) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(b.data() + s.offset), static_cast<size_t>(s.size));
        // Cuts at the first NUL, so "1.4.0" followed by padding zeros gives "1.4.0".
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        return text;
    }
    return std::nullopt;
}

// The file goes into the target's own folder because rename() cannot move a file across file
// systems. mkostemp replaces the six X in `templ`, which afterwards holds the real path.
std::unique_ptr<StagedFile> StagedFile::beside(const std::filesystem::path& target) {
    const auto dir = target.parent_path();
    std::string templ = (dir / (staged_prefix(target) + "XXXXXX")).string();
    // mkstemp creates the file with mode 0600 and O_EXCL: nobody else can have opened it.
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) throw UpdateError("the program's folder " + dir.string() + " is not writable: " + errno_text(errno));
    // Held until the file is gone: the clean-up of a later start removes only files nobody holds.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return std::unique_ptr<StagedFile>(new StagedFile(fd, templ));
}

// Unlinks before closing, since closing gives up the lock. After a commit the temporary name has
// become the target, so there is nothing to unlink.
StagedFile::~StagedFile() {
    unmap();
    if (!committed_) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void StagedFile::unmap() {
    if (map_) ::munmap(map_, static_cast<size_t>(size_));
    map_ = nullptr;
}

// write() may take fewer bytes than asked, hence the loop. `size_` grows only once the whole span
// is written, and it sets the length that contents() maps.
void StagedFile::write(std::span<const uint8_t> bytes) {
    // A mapping means that the contents may already have been checked; later bytes would be
    // installed without having been seen.
    if (map_) throw UpdateError("writing the update failed: the file is already read");
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno and is reported as EIO, so that the loop cannot spin.
        if (n <= 0) throw UpdateError("writing the update failed: " + errno_text(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    size_ += bytes.size();
}

// pread leaves the file position alone, so reading does not disturb later writes. The result may
// be shorter than the buffer, and is 0 at the end of the file.
size_t StagedFile::read_at(uint64_t offset, std::span<uint8_t> buffer) const {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw UpdateError("reading the update failed: " + errno_text(errno));
        return static_cast<size_t>(n);
    }
}

// The mapping is made once and reused, so the span stays valid until unmap() or the destructor. An
// empty file returns early because mmap refuses a length of 0.
std::span<const uint8_t> StagedFile::contents() {
    if (size_ == 0) return {};
    if (!map_) {
        if (::fsync(fd_) != 0) throw UpdateError("writing the update failed: " + errno_text(errno));
        void* m = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
        if (m == MAP_FAILED) throw UpdateError("reading the update failed: " + errno_text(errno));
        map_ = m;
    }
    return {static_cast<const uint8_t*>(map_), static_cast<size_t>(size_)};
}

// The order matters: the data is synced before the rename, or a crash could leave the target's
// name on an incomplete file. `committed_` is set only after the rename, so a failure in any
// earlier step still lets the destructor delete the temporary file.
void StagedFile::commit_as(const std::filesystem::path& target) {
    if (::fsync(fd_) != 0) throw UpdateError("writing the update failed: " + errno_text(errno));
    // Executable only now, after the signature was verified and the bytes are on disk.
    if (::fchmod(fd_, 0755) != 0) throw UpdateError("making the update executable failed: " + errno_text(errno));
    if (::rename(path_.c_str(), target.c_str()) != 0)
        throw UpdateError("replacing " + target.string() + " failed: " + errno_text(errno));
    committed_ = true;
    fsync_dir(target.parent_path());
}

// Returns how many files were deleted. Errors are not reported: an unreadable folder ends the
// loop, and a file that cannot be opened or locked is passed over.
int remove_stale_staged_files(const std::filesystem::path& target) {
    const std::string prefix = staged_prefix(target);
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The 6 matches the X's in StagedFile::beside: ".korvane.update-a1B2c3" qualifies, while a
        // longer or shorter ending does not.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // Only a regular file of this user that no running install holds.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

// For /usr/bin/korvane this is /usr/share/korvane/package-managed.
std::filesystem::path ExecutableReplacer::package_marker() const {
    return target_.parent_path().parent_path() / "share" / target_.filename() / "package-managed";
}

void ExecutableReplacer::preflight() const {
    // A system package's files belong to its package manager: replacing the executable behind its
    // back would leave the package's record wrong (and, for a root-owned file, fails anyway).
    std::error_code ec;
    if (std::filesystem::exists(package_marker(), ec)) throw UpdateError(std::string(kPackageManaged) + ": " + target_.string());
    struct stat st {};
    if (::stat(target_.c_str(), &st) != 0)
        throw UpdateError("the installed program " + target_.string() + " cannot be found: " + errno_text(errno));
    if (!S_ISREG(st.st_mode)) throw UpdateError("the installed program " + target_.string() + " is not a regular file");
    const auto dir = target_.parent_path();
    // rename() needs write permission on the folder, not on the program file, so the folder is
    // what gets tested.
    if (::access(dir.c_str(), W_OK) != 0)
        throw UpdateError("the program's folder " + dir.string() + " is not writable: " + errno_text(errno));
}

// Names the processor this program was compiled for. Each name also has an entry in kMachines
// below; check_executable throws for a name without one.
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

// Looks at the ELF header only. `refuse` always throws, so once the first test has passed, the
// fixed offsets below lie within the 52 bytes it requires.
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
    if (bytes.size() < 52 || bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F') refuse("not an ELF file");
    // Two little-endian bytes each: B7 00 gives machine 183. A big-endian file yields swapped
    // numbers here but is refused before they are compared.
    const uint16_t type = static_cast<uint16_t>(bytes[16] | bytes[17] << 8);
    const uint16_t machine = static_cast<uint16_t>(bytes[18] | bytes[19] << 8);
    // All four processors are little-endian.
    if (bytes[5] != 1) refuse("big-endian");
    if (bytes[4] != expected->word) refuse(bytes[4] == 2 ? "64-bit" : "32-bit");
    // 2 is an executable with fixed addresses. 3 has to be accepted as well because
    // position-independent executables carry it.
    if (type != 2 && type != 3) refuse("an ELF file that is not an executable");
    if (machine != expected->machine)
        refuse("an executable for machine type " + std::to_string(machine) + ", not " + std::string(arch));
}

std::unique_ptr<StagedFile> ExecutableReplacer::stage() const { return StagedFile::beside(target_); }

// Repeats preflight because the folder may have changed since the download began. The version is
// compared with the file on disk, not with the running program, as another install may have
// replaced it meanwhile. If either version is absent or unreadable, the comparison is skipped.
void ExecutableReplacer::install(StagedFile& verified, std::string_view version) {
    preflight();
    // Checked before anything is replaced: a file that is no program for this machine would leave
    // the user without a working program.
    check_executable(verified.contents(), arch_);
    if (const auto offered = parse_version(version)) {
        const MappedFile installed(target_);
        const auto on_disk_text = embedded_version(installed.bytes());
        const auto on_disk = on_disk_text ? parse_version(*on_disk_text) : std::nullopt;
        // Only an older offer is refused: 1.4.0 over 1.5.0 throws, while 1.5.0 over 1.5.0 installs
        // again.
        if (on_disk && compare(*offered, *on_disk) < 0)
            throw UpdateError("the installed program is already version " + *on_disk_text + ", newer than " +
                              std::string(version));
    }
    verified.commit_as(target_);
}

// Checks the bytes before staging, so an unsuitable update writes nothing to disk. The other
// overload then repeats the checks on the staged file, which is deleted if anything throws.
void ExecutableReplacer::install(std::span<const uint8_t> verified, std::string_view version) {
    preflight();
    check_executable(verified, arch_);
    auto staged = stage();
    staged->write(verified);
    install(*staged, version);
}

std::filesystem::path running_executable() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) throw UpdateError("the running program's file cannot be found: " + ec.message());
    constexpr std::string_view kDeleted = " (deleted)";
    // Linux adds this suffix to the link once the running file has been unlinked or replaced, as
    // an install does. Without it the path names the place where the new program now sits.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

std::unique_ptr<Installer> platform_installer(const std::filesystem::path& executable) {
#ifdef _WIN32
#error "the Windows installer (NSIS setup, silent, then exit 0) is not built yet"
#else
    return std::make_unique<ExecutableReplacer>(executable);
#endif
}

}  // namespace korvane::updater
