/*
 * Feeds update answers, written as raw string literals, to the parser and checks the resulting
 * fields, the chosen release or the exact error text. The work has two steps: parse_feed turns a
 * body into a Feed, then select_release picks the address and signature for one target and
 * installer kind. Faults in the document as a whole have to surface in the first step, while a
 * fault in another platform's entry must stop neither. The tests share no state beyond two
 * expected messages and one helper that turns an exception into text.
 */
#include <gtest/gtest.h>

#include "updater/feed.hpp"

namespace korvane::updater {
namespace {

// Compared in full, so a change of wording in the library, even of the backquotes, has to be
// repeated here.
const char* kNoUrl = "the `url` field was not set on the updater response";
const char* kNoSignature = "the `signature` field was not set on the updater response";

// Gives the message of an UpdateError, or a fixed marker that can't equal an expected message when
// nothing was thrown. An exception of another type isn't caught and fails the calling test.
std::string update_error(const std::string& body, bool select = false) {
    try {
        Feed f = parse_feed(body);
        // The release itself is dropped, since only a throw matters here. The target and kind are
        // fixed, so bodies with a `platforms` object have to be written for linux-x86_64.
        if (select) select_release(f, "linux-x86_64", "bin");
    } catch (const UpdateError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Feed, DynamicForm) {
    Feed f = parse_feed(R"({"version":"v0.4.1","notes":"Neu","pub_date":"2025-06-01T12:00:00Z",
                            "url":"https://h/a","signature":"c2ln","name":"ignored"})");
    // The leading "v" is dropped from the text: "v0.4.1" becomes "0.4.1", and its last part is
    // also readable as the number 1.
    EXPECT_EQ(f.version, "0.4.1");
    EXPECT_EQ(f.parsed.patch, 1u);
    EXPECT_EQ(f.notes, "Neu");
    EXPECT_EQ(f.pub_date, "2025-06-01T12:00:00Z");
    Release r = select_release(f, "linux-x86_64", "bin");
    EXPECT_EQ(r.url, "https://h/a");
    EXPECT_EQ(r.signature, "c2ln");
    // A field the parser has no use for is no error and stays readable in the raw document.
    EXPECT_EQ(f.raw["name"], "ignored");
}

TEST(Feed, OptionalFieldsMayBeAbsentOrNull) {
    // An explicit null has to count as no value, not as a value of the wrong type.
    Feed f = parse_feed(R"({"version":"0.5.0","notes":null,"pub_date":null,"url":"https://h/a","signature":"s"})");
    EXPECT_FALSE(f.notes);
    EXPECT_FALSE(f.pub_date);
}

TEST(Feed, PlatformLookupPrefersTheInstallerKind) {
    const std::string both = R"({"version":"0.5.0","platforms":{
        "windows-x86_64":{"url":"https://h/win","signature":"w"},
        "linux-x86_64":{"url":"https://h/generic","signature":"g"},
        "linux-x86_64-bin":{"url":"https://h/bin","signature":"b"}}})";
    // The key with the kind appended, "linux-x86_64-bin", wins over the plain one. For "appimage"
    // there is no such key, so the lookup falls back to "linux-x86_64".
    EXPECT_EQ(select_release(parse_feed(both), "linux-x86_64", "bin").url, "https://h/bin");
    EXPECT_EQ(select_release(parse_feed(both), "linux-x86_64", "appimage").url, "https://h/generic");

    const std::string windows_only =
        R"({"version":"0.5.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"w"}}})";
    EXPECT_EQ(update_error(windows_only, true),
              "the platform `linux-x86_64-bin` or `linux-x86_64` was not found in the response `platforms` object");
}

TEST(Feed, ABrokenEntryOfAnotherPlatformDoesNotBlockThisOne) {
    // The three foreign entries are broken in different ways: plain http without a signature, a
    // string in place of an object, and no address. Checking entries while parsing would make any
    // of them block a good linux-x86_64 entry.
    const std::string body = R"({"version":"0.5.0","platforms":{
        "windows-x86_64":{"url":"http://h/win"},
        "darwin-aarch64":"https://h/mac",
        "linux-aarch64":{"signature":"s"},
        "linux-x86_64":{"url":"https://h/linux","signature":"l"}}})";
    const Release r = select_release(parse_feed(body), "linux-x86_64", "bin");
    EXPECT_EQ(r.url, "https://h/linux");
    EXPECT_EQ(r.signature, "l");
    // This platform's own entry still has to be right.
    EXPECT_EQ(update_error(body.substr(0, body.find("\"linux-x86_64\"")) + R"("linux-x86_64":{"url":"https://h/a"}}})", true),
              kNoSignature);
    // The string that was tolerated under darwin-aarch64 above is an error once it stands under
    // the key being looked up.
    EXPECT_THROW(
        select_release(parse_feed(R"({"version":"0.5.0","platforms":{"linux-x86_64":"https://h/a"}})"), "linux-x86_64", "bin"),
        FeedFormatError);
}

TEST(Feed, FixedTextsForMissingOrBadFields) {
    // An empty `url` is reported like a missing one, and both feed forms give the same texts. The
    // bad dates fail although address and signature are present, each with its own reason: wrong
    // shape, wrong separator or wrong JSON type.
    struct Case {
        const char* body;
        std::string expected;
    } cases[] = {
        {R"({"version":"0.5.0","signature":"s"})", kNoUrl},
        {R"({"version":"0.5.0","url":"","signature":"s"})", kNoUrl},
        {R"({"version":"0.5.0","url":"https://h/a"})", kNoSignature},
        {R"({"version":"0.5.0","platforms":{"linux-x86_64":{"signature":"s"}}})", kNoUrl},
        {R"({"version":"0.5.0","platforms":{"linux-x86_64":{"url":"https://h/a"}}})", kNoSignature},
        {R"({"version":"0.5.0","pub_date":"1. Juni 2025","url":"https://h/a","signature":"s"})",
         "invalid value for `pub_date`: expected a date-time like 2025-06-01T12:00:00Z"},
        {R"({"version":"0.5.0","pub_date":"2025-06-01 12:00:00Z","url":"https://h/a","signature":"s"})",
         "invalid value for `pub_date`: the date and the time must be separated by \"T\""},
        {R"({"version":"0.5.0","pub_date":17,"url":"https://h/a","signature":"s"})",
         "invalid value for `pub_date`: expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(update_error(c.body, true), c.expected) << c.body;
}

TEST(Feed, PlainHttpDownloadIsRefused) {
    EXPECT_EQ(update_error(R"({"version":"0.5.0","url":"http://h/a","signature":"s"})", true),
              "the update's download address must use https: http://h/a");
    EXPECT_EQ(update_error(R"({"version":"0.5.0","platforms":{"linux-x86_64":{"url":"http://h/a","signature":"s"}}})", true),
              "the update's download address must use https: http://h/a");
}

// Selection is never reached here, so parse_feed alone has to reject these bodies. Most are valid
// JSON of the wrong shape, and a good top-level address doesn't excuse a wrong type in `platforms`
// or `notes`.
TEST(Feed, UnreadableAnswersAreFormatErrors) {
    for (const char* body :
         {"", "<html>502</html>", "[]", "\"0.5.0\"", R"({"url":"https://h/a","signature":"s"})",
          R"({"version":5,"url":"https://h/a","signature":"s"})", R"({"version":"latest","url":"https://h/a","signature":"s"})",
          R"({"version":"0.5.0","platforms":[],"url":"https://h/a","signature":"s"})",
          R"({"version":"0.5.0","notes":["x"],"url":"https://h/a","signature":"s"})"})
        EXPECT_THROW(parse_feed(body), FeedFormatError) << body;
}

TEST(Feed, Rfc3339DateTimes) {
    // A value that converts to false means no problem was found. Lower-case "t" and "z", a leap
    // second of 60, a fraction and a negative offset are accepted; 29 February passes because 2024
    // is a leap year.
    for (const char* ok :
         {"2025-06-01T12:00:00Z", "2025-06-01t12:00:00z", "2024-02-29T23:59:60.123456+02:00", "2025-12-31T00:00:00-11:30"})
        EXPECT_FALSE(rfc3339_problem(ok)) << ok;
    // Each of these misses by one detail, such as 29 February in 2025, hour 24, a point with no
    // digits after it, an offset without its colon or a trailing space.
    for (const char* bad : {"2025-06-01", "2025-06-01T12:00:00", "2025-06-01T12:00Z", "2025-13-01T12:00:00Z",
                            "2025-02-29T12:00:00Z", "2025-06-31T12:00:00Z", "2025-06-01T24:00:00Z", "2025-06-01T12:00:00.Z",
                            "2025-06-01T12:00:00+0200", "2025-06-01T12:00:00Z ", "Sun, 01 Jun 2025 12:00:00 GMT"})
        EXPECT_TRUE(rfc3339_problem(bad)) << bad;
}

}  // namespace
}  // namespace korvane::updater
