#pragma once
// Putting verified update bytes in place: the platform seam of the update client.
//
// Linux: the program is one self-contained executable (the web UI is compiled in), so the update
// artifact is the new executable. It is written to a private temporary file beside the installed
// one, flushed to disk, made executable and renamed over it in one step; a failure at any point
// leaves the installed program as it was and removes the temporary file. The running process keeps
// its (now unlinked) image; process control restarts into the new file.
//
// Windows (not built yet): the artifact is an NSIS setup program. Its installer writes it to a
// private temporary file, starts it silently ("/S", then the program is started again by the
// setup) and ends this process with exit status 0, so download_and_install never returns there.

#include <cstdint>
#include <filesystem>
#include <memory>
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

class Installer {
public:
    virtual ~Installer() = default;
    // Fails (UpdateError) when an install cannot succeed, e.g. the program's folder is not
    // writable; called before downloading so that no download is wasted. Changes nothing.
    virtual void preflight() const = 0;
    // Installs bytes whose signature has been verified. Throws UpdateError; on failure nothing
    // has changed.
    virtual void install(std::span<const uint8_t> verified) = 0;
};

// Replaces one executable file atomically (Linux and other POSIX systems), only with an executable
// for `arch` (this machine's by default).
class ExecutableReplacer final : public Installer {
public:
    explicit ExecutableReplacer(std::filesystem::path target, std::string arch = std::string(build_arch()))
        : target_(std::move(target)), arch_(std::move(arch)) {}
    void preflight() const override;
    void install(std::span<const uint8_t> verified) override;
    const std::filesystem::path& target() const { return target_; }

private:
    std::filesystem::path target_;
    std::string arch_;
};

// The file of the running program, symbolic links resolved (from /proc/self/exe; a " (deleted)"
// suffix, left after an install replaced it, is removed).
std::filesystem::path running_executable();

// The installer of this platform for the running program.
std::unique_ptr<Installer> platform_installer();

}  // namespace korvane::updater
