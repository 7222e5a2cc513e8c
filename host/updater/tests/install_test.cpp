#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.hpp"
#include "updater/feed.hpp"
#include "updater/install.hpp"

namespace korvane::updater {
namespace {

using namespace test;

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
    struct stat before{};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    ExecutableReplacer installer(target);
    installer.preflight();
    installer.install(bytes_of("new program"));

    EXPECT_EQ(read_file(target), "new program");
    struct stat after{};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed into place, not the old one rewritten";
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"korvane-fraktionen-app"}) << "no temporary file left";
}

TEST(Install, ARunningCopyKeepsItsOldImage) {
    TempDir dir;
    const fs::path target = dir / "app";
    write_file(target, "old program");
    FILE* open_copy = std::fopen(target.c_str(), "rb");  // what the running process has mapped
    ASSERT_TRUE(open_copy);
    ExecutableReplacer(target).install(bytes_of("new program"));
    char buf[32] = {0};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, open_copy), 11u);
    EXPECT_STREQ(buf, "old program");
    std::fclose(open_copy);
    EXPECT_EQ(read_file(target), "new program");
}

// Runs `install` as a user that cannot write to the folder: directly when not root, else in a
// child process that gives up root first. Returns the error text, or "" when it succeeded.
std::string install_without_write_access(const fs::path& dir, const fs::path& target) {
    fs::permissions(dir, fs::perms(0555));
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = "could not drop root";
        } else {
            try {
                ExecutableReplacer installer(target);
                installer.install(bytes_of("new program"));
            } catch (const UpdateError& e) {
                result = e.what();
            }
        }
        if (::write(fds[1], result.data(), result.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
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
    EXPECT_NE(error.find("is not writable"), std::string::npos) << error;
    EXPECT_EQ(read_file(target), "old program");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"app"});
}

TEST(Install, RefusesAMissingOrOddTarget) {
    TempDir dir;
    EXPECT_THROW(ExecutableReplacer(dir / "missing").preflight(), UpdateError);
    fs::create_directory(dir / "a-folder");
    EXPECT_THROW(ExecutableReplacer(dir / "a-folder").install(bytes_of("x")), UpdateError);
    EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
}

TEST(Install, RunningExecutableIsThisTestProgram) {
    const fs::path self = running_executable();
    EXPECT_TRUE(self.is_absolute());
    EXPECT_EQ(self.filename(), "korvane_updater_tests");
}

}  // namespace
}  // namespace korvane::updater
