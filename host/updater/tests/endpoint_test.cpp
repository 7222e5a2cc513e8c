/*
 * Pins two text steps on an update address: expand_endpoint fills placeholders from one shared set
 * of values, and the URL helpers judge the result. Those helpers build on each other, since the
 * host text that url_host returns is the form is_loopback_host expects.
 */
#include <gtest/gtest.h>

#include "updater/endpoint.hpp"

namespace korvane::updater {
namespace {

const EndpointValues kValues{"linux", "x86_64", "0.4.0", "bin"};

// Placeholder names match exactly and in lower case, while the hex digits of the escapes may be
// either case: `%7b%7B` opens a placeholder, `{{ARCH}}` stays as written. Unknown names and inner
// spaces are left alone rather than dropped or reported.
TEST(Endpoint, ReplacesPlaceholdersPlainAndPercentEncoded) {
    struct Case {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"https://h/app/update/{{target}}/{{arch}}/{{current_version}}", "https://h/app/update/linux/x86_64/0.4.0"},
        {"https://h/app/update/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
         "https://h/app/update/linux/x86_64/0.4.0"},
        {"https://h/%7b%7btarget%7d%7d-%7B%7barch%7d%7D", "https://h/linux-x86_64"},
        {"https://h/%7B%7BARCH%7D%7D/{{Arch}}", "https://h/%7B%7BARCH%7D%7D/{{Arch}}"},
        {"https://h/u?v={{current_version}}&k={{bundle_type}}&again={{current_version}}",
         "https://h/u?v=0.4.0&k=bin&again=0.4.0"},
        {"https://h/{{unknown}}/{target}/{{ target }}", "https://h/{{unknown}}/{target}/{{ target }}"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_endpoint(c.templ, kValues), c.expected) << c.templ;
}

TEST(Endpoint, HttpsAndLoopbackChecks) {
    EXPECT_TRUE(is_https_url("https://localhost:7443/x"));
    EXPECT_TRUE(is_https_url("HTTPS://example.org"));
    EXPECT_FALSE(is_https_url("http://localhost:7443/x"));
    EXPECT_FALSE(is_https_url("https:/x"));
    EXPECT_FALSE(is_https_url("file:///etc/passwd"));

    EXPECT_EQ(url_host("https://LocalHost:7443/app"), "localhost");
    EXPECT_EQ(url_host("https://[::1]:7443/app"), "::1");
    EXPECT_EQ(url_host("https://user@127.0.0.1/app"), "127.0.0.1");
    EXPECT_EQ(url_host("https://example.org?q=localhost"), "example.org");

    for (const char* h : {"localhost", "127.0.0.1", "127.5.6.7", "::1"}) EXPECT_TRUE(is_loopback_host(h)) << h;
    // The whole host has to match: `127.0.0.1.example.org` starts like a loopback address but is
    // an ordinary name, and `127.0.0` lacks its fourth part.
    for (const char* h : {"localhost.example.org", "127.0.0.1.example.org", "128.0.0.1", "example.org", "", "127.0.0"})
        EXPECT_FALSE(is_loopback_host(h)) << h;
}

}  // namespace
}  // namespace korvane::updater
