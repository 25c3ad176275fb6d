// The converter's JSON, in-process: texts that are not clean UTF-8 and figures that are not
// finite still give valid JSON, every point is written, and an archived record says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cli/json_output.h"
#include "tests/support/testsupport.h"

namespace {

// The "path" value as RecordJson writes it for a record of that path.
std::string JsonPath(const std::string& path)
{
    // Starting from a fully populated record keeps every other member of the JSON present, so only
    // the path value varies between cases.
    auto record = FullRecord();
    // Zeroing the whole buffer first leaves no bytes of an earlier, longer path behind the copied
    // one, and it supplies the terminator that the memcpy does not copy.
    std::memset(record->path, 0, sizeof record->path);
    std::memcpy(record->path, path.data(), path.size());
    const std::string json = RecordJson(*record, false);
    const std::string key = "{\"path\":";
    // The path value ends where the next key begins, so the text between the leading key and
    // ",\"nameKey\":" is exactly the written value, quotes included.
    const size_t end = json.find(",\"nameKey\":");
    // rfind with position 0 can only match at the very start, so this checks that the object opens
    // with the path key.
    EXPECT_EQ(json.rfind(key, 0), 0u) << json;
    return json.substr(key.size(), end - key.size());
}

TEST(JsonOutput, PathBytesAreEscapedUnlessValidVisibleUtf8)
{
    const struct {
        const char* what;
        std::string path;
        std::string json;
    } cases[] = {
        {"ASCII", "/d/a.nmea", R"("/d/a.nmea")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"control bytes", "a\nb\x1b\x7f", R"("a\u000ab\u001b\u007f")"},
        {"two, three and four bytes", "\xc3\xa9\xe9\x9d\xa2\xf0\x9f\x98\x80", "\"\xc3\xa9\xe9\x9d\xa2\xf0\x9f\x98\x80\""},
        {"C1 control", "a\xc2\x9b" "b", R"("a\u009bb")"},
        {"right-to-left override", "a\xe2\x80\xae" "b", R"("a\u202eb")"},
        {"GBK", "\xc3\xe6\xbb\xfd.nmea", R"("\u00c3\u00e6\u00bb\u00fd.nmea")"},
        {"overlong", "\xc0\x80", R"("\u00c0\u0080")"},
        {"surrogate", "\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},
        {"cut off at the end", "a\xe9\x9d", R"("a\u00e9\u009d")"},
    };
    for (const auto& c : cases) {
        // The trace labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonPath(c.path), c.json);
    }
}

TEST(JsonOutput, FiguresThatAreNotFiniteAreNullAndPointsAreAllWritten)
{
    auto record = FullRecord();
    // NaN and infinity have no JSON spelling, so both must come out as null and not as bare
    // tokens.
    record->area = std::nan("");
    record->curveLength = INFINITY;
    // The text passed here must appear as the value of the last member, "archive".
    const std::string json = RecordJson(*record, true, "new");
    EXPECT_NE(json.find("\"area\":null,"), std::string::npos);
    EXPECT_NE(json.find("\"curveLength\":null,"), std::string::npos);
    size_t points = 0;
    // Each point object opens with {"lat":. Restarting the search at at + 1 steps past the match
    // just found, so a record with 3 points gives 3 matches.
    for (size_t at = json.find("{\"lat\":"); at != std::string::npos; at = json.find("{\"lat\":", at + 1)) ++points;
    EXPECT_EQ(points, size_t(record->pointCount));
    // On failure, only the last 40 characters are printed, which is where the archive member and
    // the closing brace sit.
    EXPECT_TRUE(json.ends_with("],\"archive\":\"new\"}\n")) << json.substr(json.size() - 40);
    // The single newline is the final byte, so each record is written as exactly one line.
    EXPECT_EQ(json.find('\n'), json.size() - 1);
}

}  // namespace
