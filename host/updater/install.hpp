#pragma once
// Putting verified update bytes in place: the platform seam of the update client.
//
// Linux: the program is one self-contained executable (the web UI is compiled in), so the update
// artifact is the new executable. The download streams into a private temporary file beside the
// installed one, is verified there, flushed to disk, made executable and renamed over it in one
// step; a failure at any point leaves the installed program as it was and removes the temporary
// file, and one that a killed process left behind is removed by the next start. The running
// process keeps its (now unlinked) image; process control restarts into the new file.
//
// Windows (not built yet): the artifact is an NSIS setup program. Its installer writes it to a
// private temporary file, starts it silently ("/S", then the program is started again by the
// setup) and ends this process with exit status 0, so download_and_install never returns there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::updater {

// The processor this program was built for, named as the update feed names it: "x86_64",
// "aarch64", "x86" or "arm".
std::string_view build_arch();

// Throws UpdateError unless `bytes` are an executable for `arch` on this system (an ELF file of
// the processor's machine type, word size and byte order).
void check_executable(std::span<const uint8_t> bytes, std::string_view arch);

// The version a program file of this project says it is: the text of its ".korvane_version"
// section (see app/startup.cpp), read from the ELF section headers without running the file.
// Nothing when the bytes are no ELF file or carry no such section (programs built before it).
std::optional<std::string> embedded_version(std::span<const uint8_t> elf);
inline constexpr const char* kVersionSection = ".korvane_version";

// A private temporary file that a download streams into (mode 0600, created exclusively, locked
// while open so that the clean-up of another start leaves it alone). Removed when destroyed,
// unless it was renamed into place.
class StagedFile {
public:
    // A new file named ".{name of target}.update-XXXXXX" in the folder of `target`.
    static std::unique_ptr<StagedFile> beside(const std::filesystem::path& target);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void write(std::span<const uint8_t> bytes);
    uint64_t size() const { return size_; }
    // Reads the file from its start in pieces into `buffer`; 0 at the end. Call after the last
    // write. (Verifying this way keeps the file out of memory.)
    size_t read_at(uint64_t offset, std::span<uint8_t> buffer) const;
    // The whole file, flushed to disk and mapped read-only (no copy in memory); valid while the
    // file lives. Call after the last write.
    std::span<const uint8_t> contents();
    // Makes the file executable and renames it over `target`.
    void commit_as(const std::filesystem::path& target);
    const std::filesystem::path& path() const { return path_; }

private:
    StagedFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    void unmap();
    int fd_ = -1;
    std::filesystem::path path_;
    uint64_t size_ = 0;
    void* map_ = nullptr;
    bool committed_ = false;
};

// Removes what killed installs left in the folder of `target` (files named like a StagedFile of
// it that no running install holds). Returns how many were removed; never throws.
int remove_stale_staged_files(const std::filesystem::path& target);

class Installer {
public:
    virtual ~Installer() = default;
    // Fails (UpdateError) when an install cannot succeed, e.g. the program's folder is not
    // writable; called before downloading so that no download is wasted. Changes nothing.
    virtual void preflight() const = 0;
    // Where the download goes: a temporary file beside what it will replace.
    virtual std::unique_ptr<StagedFile> stage() const = 0;
    // Installs a staged file whose signature has been verified as `version` of the program.
    // Throws UpdateError; on failure nothing has changed.
    virtual void install(StagedFile& verified, std::string_view version) = 0;
    // Removes what installs that were killed left behind. Never throws.
    virtual void remove_leftovers() const {}
};

// The start of the preflight failure of an install that a package manager owns.
inline constexpr std::string_view kPackageManaged = "this installation is updated by its package manager";

// Replaces one executable file atomically (Linux and other POSIX systems), only with an executable
// for `arch` (this machine's by default). An executable installed by a system package (the package
// ships <prefix>/share/<program>/package-managed beside <prefix>/bin/<program>) is never replaced:
// its preflight fails with kPackageManaged.
class ExecutableReplacer final : public Installer {
public:
    explicit ExecutableReplacer(std::filesystem::path target, std::string arch = std::string(build_arch()))
        : target_(std::move(target)), arch_(std::move(arch)) {}
    void preflight() const override;
    std::filesystem::path package_marker() const;
    std::unique_ptr<StagedFile> stage() const override;
    // Refuses a file that is no program for this machine, and a `version` older than the one the
    // installed file says it is (another start may have updated it since this one began).
    void install(StagedFile& verified, std::string_view version) override;
    // Stages `verified` and installs it.
    void install(std::span<const uint8_t> verified, std::string_view version = {});
    void remove_leftovers() const override { remove_stale_staged_files(target_); }
    const std::filesystem::path& target() const { return target_; }

private:
    std::filesystem::path target_;
    std::string arch_;
};

// The file of the running program, symbolic links resolved (from /proc/self/exe; a " (deleted)"
// suffix, left after an install replaced it, is removed).
std::filesystem::path running_executable();

// The installer of this platform for the program file `executable` (the one the process started
// from, resolved once at start, so that the file replaced is the file restarted).
std::unique_ptr<Installer> platform_installer(const std::filesystem::path& executable);

}  // namespace korvane::updater
