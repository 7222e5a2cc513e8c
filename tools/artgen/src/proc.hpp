#pragma once
#include <string>
#include <vector>

namespace artgen {

// Runs a program directly (no shell) and throws when it cannot start or exits
// with a non-zero status. Its standard output and error are discarded.
void run_program(const std::vector<std::string>& argv);

// A private scratch directory, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace artgen
