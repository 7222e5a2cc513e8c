#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artgen {

constexpr std::uint64_t kDefaultSeed = 20240601;

struct Options {
    std::string web_out;   // the web UI's static files, laid out by URL path
    std::string host_out;  // files the host compiles in (notification clip, icons)
    std::uint64_t seed = kDefaultSeed;
    std::function<void(const std::string&)> log;  // progress lines; may be empty
};

// Generates every file. Throws std::runtime_error on any failure.
void generate_all(const Options& options);

// Relative paths of everything generate_all writes, for checks and build rules.
std::vector<std::string> web_files();
std::vector<std::string> host_files();

}  // namespace artgen
