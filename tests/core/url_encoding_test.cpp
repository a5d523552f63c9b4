#include "base/url_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace nimbrel;

namespace {

struct EncodeCase
{
    std::string in;
    std::string alsoKept;
    KeepEscapes keep;
    std::string out;
};

TEST(PercentEncode, EncodesEverythingButTheUnreservedSetUnlessTold)
{
    const KeepEscapes no = KeepEscapes::No;
    const KeepEscapes yes = KeepEscapes::Yes;
    const EncodeCase cases[] = {
        {"Moscow", "", no, "Moscow"},
        {"", "", no, ""},
        {"-._~", "", no, "-._~"},
        // A typed value can add no parameter, no path step and no fragment.
        {"Paris&x=1", "", no, "Paris%26x%3D1"},
        {"a=b?c", "", no, "a%3Db%3Fc"},
        {"a+b/c#d", "", no, "a%2Bb%2Fc%23d"},
        {"50%", "", no, "50%25"},
        {"|*,;:@!$'()[]\"", "", no, "%7C%2A%2C%3B%3A%40%21%24%27%28%29%5B%5D%22"},
        {"New York", "", no, "New%20York"},
        {" Rome ", "", no, "%20Rome%20"},
        {"x\r\nHost: evil", "", no, "x%0D%0AHost%3A%20evil"},
        {std::string("\t\0\x7F", 3), "", no, "%09%00%7F"},
        // Bytes one by one, whatever the text's encoding.
        {"Z\xC3\xBCrich", "", no, "Z%C3%BCrich"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "", no, "%E6%9D%B1%E4%BA%AC"},
        {"\xCC\xEE\xF1\xEA\xE2\xE0", "", no, "%CC%EE%F1%EA%E2%E0"},
        // Told bytes stay; nothing else does.
        {"NAM|US|NY|NEW YORK", "|", no, "NAM|US|NY|NEW%20YORK"},
        {"A|B&metric=0", "|", no, "A|B%26metric%3D0"},
        // Escapes already there stay only when told, and only when whole.
        {"NEW%20YORK", "", no, "NEW%2520YORK"},
        {"NEW%20YORK%c3%bc", "", yes, "NEW%20YORK%c3%bc"},
        {"bad%zz", "", yes, "bad%25zz"},
        {"end%4", "", yes, "end%254"},
        {"end%", "", yes, "end%25"},
        {"%41", "", yes, "%41"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(PercentEncode(c.in, c.alsoKept, c.keep), c.out) << c.in;
}

TEST(PercentEncode, KeepsExactlyTheUnreservedBytesAndWritesUpperCaseHexForEveryOther)
{
    const std::string kept = "-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                             "abcdefghijklmnopqrstuvwxyz";
    for (int b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02X", b);
        const std::string out = PercentEncode(in);
        if (kept.find(static_cast<char>(b)) != std::string::npos)
            EXPECT_EQ(out, in) << b;
        else
            EXPECT_EQ(out, expected) << b;
    }
}

} // namespace
