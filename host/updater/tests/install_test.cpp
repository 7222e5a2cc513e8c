/*
 * Installs made-up programs over files in temporary folders and checks what is left on disk, both
 * after success and after a refusal. The inputs come from the support helpers, which put this test
 * program's own ELF header in front of arbitrary text, so they pass the processor check without
 * being runnable. Many tests compare the folder's full listing as well as the target's content,
 * because a forgotten temporary file is a failure too. Two tests fork: one to lose write access,
 * one to be killed halfway through an install.
 */
#include <gtest/gtest.h>

#include <map>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"

namespace korvane::updater {
namespace {

using namespace test;

// Sorted because a directory iterator gives no fixed order. Names starting with a dot are
// included, so leftover hidden files show up.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Install, ReplacesTheExecutableAtomically) {
    TempDir dir;
    const fs::path target = dir / "korvane-fraktionen-app";
    write_file(target, "old program");
    fs::permissions(target, fs::perms(0755));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ExecutableReplacer installer(target);
    installer.preflight();
    // The bytes need a real ELF header in front: plain text would be refused before the target is
    // replaced.
    installer.install(bytes_of(program_bytes("new program")));

    EXPECT_EQ(read_file(target), program_bytes("new program"));
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The mode of the old file has to carry over; without the execute bits the new program
    // couldn't be started.
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    // Comparing inode numbers is sound because the old file still exists while its replacement is
    // written, so the two can't share a number.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed into place, not the old one rewritten";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"korvane-fraktionen-app"}) << "no temporary file left";
}

TEST(Install, ARunningCopyKeepsItsOldImage) {
    TempDir dir;
    const fs::path target = dir / "app";
    write_file(target, "old program");
    // The open handle refers to the inode, not the name. A rename over the name leaves that inode
    // intact until the handle is closed, whereas rewriting the file in place would change what is
    // read below.
    FILE* open_copy = std::fopen(target.c_str(), "rb");  // what the running process has mapped
    ASSERT_TRUE(open_copy);
    ExecutableReplacer(target).install(bytes_of(program_bytes("new program")));
    char buf[32] = {0};
    // "old program" is 11 bytes long. Reading one byte less than the buffer holds keeps the final
    // zero that the string comparison needs.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, open_copy), 11u);
    EXPECT_STREQ(buf, "old program");
    std::fclose(open_copy);
    EXPECT_EQ(read_file(target), program_bytes("new program"));
}

// Runs `install` as a user that cannot write to the folder: directly when not root, else in a
// child process that gives up root first. Returns the error text, or "" when it succeeded.
std::string install_without_write_access(const fs::path& dir, const fs::path& target) {
    // Without the write bit on the folder no file can be created or renamed in it, whatever the
    // mode of the target itself.
    fs::permissions(dir, fs::perms(0555));
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    // Root ignores permission bits and, once given up, can't be regained, so the drop happens in a
    // child and the test process keeps its rights. The child leaves through _exit, which skips the
    // rest of the test and the parent's cleanup of the folder.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // The group goes first: after setuid the process would no longer be allowed to change it.
        // When not root, the condition stops at its first part and nothing is dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = "could not drop root";
        } else {
            try {
                ExecutableReplacer installer(target);
                installer.install(bytes_of(program_bytes("new program")));
            } catch (const UpdateError& e) {
                result = e.what();
            }
        }
        if (::write(fds[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The loop ends when read reports end of file, which needs the parent's own write end closed
    // first. Reading before waitpid means the child can't hang on a full pipe. An empty result
    // stands for success.
    std::string result;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    // Restored so that later steps can work in the folder again.
    fs::permissions(dir, fs::perms(0755));
    return result;
}

TEST(Install, FolderWithoutWriteAccessChangesNothing) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));  // let the unprivileged child reach it
    const fs::path target = dir / "app";
    write_file(target, "old program");
    fs::permissions(target, fs::perms(0755));

    const std::string error = install_without_write_access(dir.path(), target);
    // Only a part of the message is compared, so that the text around it may vary.
    EXPECT_NE(error.find("is not writable"), std::string::npos) << error;
    EXPECT_EQ(read_file(target), "old program");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"app"});
}

TEST(Install, RefusesAMissingOrOddTarget) {
    TempDir dir;
    EXPECT_THROW(ExecutableReplacer(dir / "missing").preflight(), UpdateError);
    fs::create_directory(dir / "a-folder");
    // A folder has to be refused by install itself, as no preflight ran before it here.
    EXPECT_THROW(ExecutableReplacer(dir / "a-folder").install(bytes_of(program_bytes("x"))), UpdateError);
    EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
}

TEST(Install, RefusesWhatIsNoProgramForThisMachineBeforeTouchingAnything) {
    const std::string good = program_bytes("new program");
    // Copies the good program and overwrites bytes from one offset on, so each case differs from
    // an accepted file in a single header field. In an ELF header, offset 4 holds the word size, 5
    // the byte order, 16 the file type and 18 the machine.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::string s = good;
        for (uint8_t b : bytes) s[at++] = static_cast<char>(b);
        return s;
    };
    // 62 is x86-64 and 183 is AArch64 in ELF, so the chosen number always differs from the machine
    // of this build.
    const uint8_t other_machine = build_arch() == "aarch64" ? 62 : 183;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a script", "#!/bin/sh\necho hello\n", "not an ELF file"},
        {"a short ELF file", good.substr(0, 40), "not an ELF file"},
        {"another processor", patched(18, {other_machine, 0}), "machine type " + std::to_string(other_machine)},
        {"another word size", patched(4, {uint8_t(good[4] == 2 ? 1 : 2)}), "-bit"},
        {"big-endian", patched(5, {2}), "big-endian"},
        {"an object file", patched(16, {1, 0}), "not an executable"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path target = dir / "korvane-fraktionen-app";
        write_file(target, "old program");
        fs::permissions(target, fs::perms(0755));
        try {
            ExecutableReplacer(target).install(bytes_of(c.bytes));
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UpdateError& e) {
            const std::string what = e.what();
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // reason in the brackets is checked separately below.
            EXPECT_EQ(what.rfind("the update is not a program for this computer (", 0), 0u) << c.name << ": " << what;
            EXPECT_NE(what.find(c.error), std::string::npos) << c.name << ": " << what;
        }
        // The refusal has to come before the target is changed, and the listing below shows that
        // no staged file stays behind.
        EXPECT_EQ(read_file(target), "old program") << c.name;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"korvane-fraktionen-app"}) << c.name;
    }
}

TEST(Install, ChecksForTheProcessorItIsToldAbout) {
    // An empty body leaves just the 64 header bytes, which is enough for the check to pass.
    const auto bytes = bytes_of(program_bytes(""));
    EXPECT_NO_THROW(check_executable(bytes, build_arch()));
    for (std::string_view other : {"x86_64", "aarch64", "x86", "arm"}) {
        if (other != build_arch()) {
            EXPECT_THROW(check_executable(bytes, other), UpdateError) << other;
        }
    }
    // A processor name the check doesn't know must be refused, not let through.
    EXPECT_THROW(check_executable(bytes, "riscv64"), UpdateError);
}

TEST(Install, BuildArchIsTheMachineThisProgramRunsOn) {
    // The processor named in the feed's address is the one this very file was built for.
    const std::string self = read_file("/proc/self/exe");
    // Bytes 18 and 19 hold the machine number, low byte first: 62 and 0 give 62. The casts to
    // uint8_t keep a byte such as 183 from turning negative where char is signed.
    const uint16_t machine = static_cast<uint16_t>(uint8_t(self[18]) | uint8_t(self[19]) << 8);
    const std::map<uint16_t, std::string_view> names{{62, "x86_64"}, {183, "aarch64"}, {3, "x86"}, {40, "arm"}};
    // Has to stop the test here, because at() below throws for a number that isn't in the map.
    ASSERT_TRUE(names.contains(machine)) << machine;
    EXPECT_EQ(build_arch(), names.at(machine));
}

TEST(Install, ReadsTheVersionAProgramFileSaysItIs) {
    EXPECT_EQ(embedded_version(bytes_of(program_with_version("0.5.0"))), "0.5.0");
    EXPECT_EQ(embedded_version(bytes_of(program_with_version("1.2.3-rc.1"))), "1.2.3-rc.1");
    // No such section, or section headers that point anywhere: nothing, never a crash.
    EXPECT_EQ(embedded_version(bytes_of(program_bytes("no sections"))), std::nullopt);
    // The section headers stand at the end of the file, so losing 10 bytes cuts into the last one,
    // the header of the version section.
    std::string cut = program_with_version("0.5.0");
    cut.resize(cut.size() - 10);
    EXPECT_EQ(embedded_version(bytes_of(cut)), std::nullopt);
    std::string wild = program_with_version("0.5.0");
    // Fills the eight bytes of the section table's offset, giving the largest 64-bit value. Adding
    // a header size to it would wrap round to a small number, so a bounds check built on that sum
    // would be fooled.
    for (int i = 0; i < 8; ++i) wild[0x28 + i] = '\xff';
    EXPECT_EQ(embedded_version(bytes_of(wild)), std::nullopt);
    EXPECT_EQ(embedded_version(bytes_of("#!/bin/sh\n")), std::nullopt);
}

// The file on disk may be newer than the running program (another start installed an update
// meanwhile): an older update never replaces it.
TEST(Install, NeverReplacesAProgramWithAnOlderVersion) {
    // A pre-release ranks below its release, so 0.5.0-rc.1 doesn't replace 0.5.0. An equal version
    // installs again, and a file that states no version blocks nothing.
    const struct {
        const char* on_disk;  // nullptr: a file that says no version
        const char* offered;
        bool installs;
    } cases[] = {
        {"0.5.0", "0.4.1", false}, {"0.5.0", "0.5.0-rc.1", false}, {"0.5.0", "0.5.0", true},
        {"0.5.0", "0.5.1", true},  {nullptr, "0.4.1", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path target = dir / "korvane-fraktionen-app";
        const std::string old = c.on_disk ? program_with_version(c.on_disk) : program_bytes("old program");
        write_file(target, old);
        fs::permissions(target, fs::perms(0755));
        const std::string label = std::string(c.on_disk ? c.on_disk : "none") + " <- " + c.offered;
        try {
            // The offered version is passed alongside the bytes, and the comparison is with the
            // version embedded in the file on disk.
            ExecutableReplacer(target).install(bytes_of(program_with_version(c.offered)), c.offered);
            EXPECT_TRUE(c.installs) << label;
            EXPECT_EQ(read_file(target), program_with_version(c.offered)) << label;
        } catch (const UpdateError& e) {
            EXPECT_FALSE(c.installs) << label << ": " << e.what();
            EXPECT_EQ(std::string(e.what()),
                      std::string("the installed program is already version ") + c.on_disk + ", newer than " + c.offered);
            EXPECT_EQ(read_file(target), old) << label;
        }
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"korvane-fraktionen-app"}) << label;
    }
}

// An install killed while it downloads leaves its temporary file; the next start removes it, but
// never the file of an install that is still running, nor anything else in the folder.
TEST(Install, WhatAKilledInstallLeftIsRemovedNextTime) {
    TempDir dir;
    const fs::path target = dir / "korvane-fraktionen-app";
    write_file(target, "old program");
    // The name begins like a staged file's might, so a cleanup that matched on the prefix alone
    // would delete it.
    write_file(dir / ".korvane-fraktionen-app.update-notes", "not ours: another name");
    write_file(dir / "other-program", "x");
    const pid_t pid = ::fork();
    // SIGKILL can't be caught and runs no destructors, so the staged file stays on disk just as
    // after a real kill.
    if (pid == 0) {
        auto staged = StagedFile::beside(target);
        staged->write(bytes_of(std::string(100'000, 'x')));
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Makes sure the child died from a signal and didn't return from the block, which would leave
    // the counts below without meaning.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The four names are the target, the two unrelated files and the one the child left.
    ASSERT_EQ(names_in(dir.path()).size(), 4u) << "the killed install left its file";

    // Must stay alive until the end of the test: its file has to survive both cleanups, the first
    // of which removes one file and the second none.
    const auto running = StagedFile::beside(target);  // an install of this process, still going
    EXPECT_EQ(remove_stale_staged_files(target), 1);
    std::vector<std::string> left = {".korvane-fraktionen-app.update-notes", running->path().filename().string(),
                                     "korvane-fraktionen-app", "other-program"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names_in(dir.path()), left);
    EXPECT_EQ(remove_stale_staged_files(target), 0);
}

TEST(Install, RunningExecutableIsThisTestProgram) {
    const fs::path self = running_executable();
    EXPECT_TRUE(self.is_absolute());
    // Tied to the name of the test binary, so renaming that build target breaks this line.
    EXPECT_EQ(self.filename(), "korvane_updater_tests");
}

}  // namespace
}  // namespace korvane::updater
