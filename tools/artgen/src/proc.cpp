/*
 * Runs external programs and provides temporary directories for their files. run_program blocks
 * until the child ends and turns each failure it detects into an exception.
 */
#include "proc.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace artgen {

void run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the caller's strings, which stay alive through the spawn. argv must not
    // be empty.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Does not search PATH, so argv[0] has to be a path. The error code is the return value, not
    // errno.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait; then it is simply repeated.
        if (errno != EINTR) throw std::runtime_error("waitpid failed for " + argv[0]);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvane-artgen-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl then holds the real name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch directory");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace artgen
