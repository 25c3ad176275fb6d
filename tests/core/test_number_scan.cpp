// ScanDouble, through which every figure of a record file goes: its short path (at most 19
// digits, no exponent) and the long one must both give the correctly rounded value and stop where
// the number ends.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "import/number_scan.h"

namespace {

struct NumberCase {
    const char* text;
    double value;
    int length;  // bytes read, or −1 when nothing reads
};

class ScanDoubleTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ScanDoubleTest, ReadsTheCorrectlyRoundedValueAndStopsAfterIt)
{
    const NumberCase& c = GetParam();
    double value = -12345.0;
    const char* end = ScanDouble(c.text, &value);
    if (c.length < 0) {
        EXPECT_EQ(end, nullptr);
        EXPECT_EQ(value, -12345.0);  // a number that does not read leaves no value
        return;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - c.text, c.length);
    // Bit for bit, so that −0 and the last place of the mantissa count.
    EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(c.value)) << value << " for " << c.text;
}

const NumberCase kNumbers[] = {
    // The instrument's figures, through the short path.
    {"22.5431234", 22.5431234, 10},
    {"113.9123456,", 113.9123456, 11},
    {"0.1", 0.1, 3},
    {"  \t7", 7.0, 4},
    {"5.", 5.0, 2},
    {".25", 0.25, 3},
    {"0000000000.5", 0.5, 12},
    // Signs: a plus is read, a minus kept on zero too; a sign alone or doubled is no number.
    {"+1.5", 1.5, 4},
    {"-1.5", -1.5, 4},
    {"-0", -0.0, 2},
    {"-0.0", -0.0, 4},
    {"+", 0, -1},
    {"+-1", 0, -1},
    {"-.", 0, -1},
    {".", 0, -1},
    {"", 0, -1},
    {"x1", 0, -1},
    // 19 digits still take the short path; from 20 on the long one, with the same rounding.
    {"1234567890123456789", 1234567890123456789.0, 19},
    {"0.123456789012345678", 0.123456789012345678, 20},
    {"12345678901234567890", 12345678901234567890.0, 20},
    {"1.2345678901234567890123", 1.2345678901234567890123, 24},
    {"99999999999999999999.5", 99999999999999999999.5, 22},
    // 2^53 is the largest mantissa the short path divides exactly; one above it goes to the
    // library, whose rounding to even makes 2^53 + 1 read as 2^53.
    {"9007199254740992", 9007199254740992.0, 16},
    {"9007199254740993", 9007199254740992.0, 16},
    {"9007199254740995", 9007199254740996.0, 16},
    {"900719925474099.3", 900719925474099.3, 17},
    // Halfway cases near the last place of a double.
    {"0.30000000000000004", 0.30000000000000004, 19},
    {"2.2250738585072014e-308", 2.2250738585072014e-308, 23},
    {"1.7976931348623157e308", 1.7976931348623157e308, 22},
    // 22 fraction digits divide by an exact power of ten; 23 go the long way.
    {"0.0000000000000000000001", 1e-22, 24},
    {"0.00000000000000000000001", 1e-23, 25},
    // Exponents: with digits they are part of the number; without, the number ends before them.
    {"1e3", 1000.0, 3},
    {"1E+3", 1000.0, 4},
    {"-2.5e-3", -2.5e-3, 7},
    {"1e", 1.0, 1},
    {"1e+", 1.0, 1},
    {"7.5E-x", 7.5, 3},
    // Beyond double's range in either direction, and what scanf would read but a figure must not.
    {"1e999", 0, -1},
    {"-1e999", 0, -1},
    {"1e-999", 0, -1},
    {"inf", 0, -1},
    {"nan", 0, -1},
    {"0x1p3", 0.0, 1},
};

INSTANTIATE_TEST_SUITE_P(Numbers, ScanDoubleTest, testing::ValuesIn(kNumbers));

TEST(ScanDouble, NullPassesThrough)
{
    double value = 3.0;
    EXPECT_EQ(ScanDouble(nullptr, &value), nullptr);
    EXPECT_EQ(value, 3.0);
}

// Decimals of the instrument's form and longer, every digit count up to 24 with the point
// anywhere: both paths must agree bit for bit with the library's correctly rounded reading.
TEST(ScanDouble, AgreesWithFromCharsOnDecimalsOfEveryLength)
{
    std::mt19937_64 random(20260411);
    for (int round = 0; round < 20000; ++round) {
        const int digits = 1 + int(random() % 24);
        std::string text = random() % 2 ? "-" : "";
        const int point = int(random() % (digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point) text += '.';
            text += char('0' + random() % 10);
        }
        double expected = 0, value = 0;
        const char* begin = text.c_str();
        std::from_chars(begin, begin + text.size(), expected);
        const char* end = ScanDouble(text.c_str(), &value);
        ASSERT_EQ(end, text.c_str() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(expected)) << text;
    }
}

}  // namespace
