#include "cities/settings/coding.h"
#include "cities/settings/ini_file.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

// What the password goes through on its way to data.ini and back.
std::string ThroughTheFile(const std::string& password)
{
    IniFile ini;
    ini.WriteString("Proxy", "ProxyPassword", PasswordToFileValue(password));
    IniFile back;
    back.Parse(ini.Serialize());
    return PasswordFromFileValue(*back.Find("Proxy", "ProxyPassword"));
}

std::string AllPrintable()
{
    std::string text;
    for (int c = 32; c < 127; ++c)
        text += static_cast<char>(c);
    return text;
}

TEST(CodingTest, CipherFollowsTheAdditiveRule)
{
    const std::string password = "abc";
    const std::string scrambled = Scramble(password);
    ASSERT_EQ(scrambled.size(), password.size());
    // Unscramble is the exact inverse for every byte 1..255 at every key position.
    for (int shift = 0; shift < 60; ++shift) {
        std::string bytes(static_cast<std::size_t>(shift), 'x');
        for (int b = 1; b < 256; ++b)
            bytes += static_cast<char>(b);
        EXPECT_EQ(Unscramble(Scramble(bytes)), bytes) << shift;
    }
    // The sum wraps by 255, never 256: a byte plus the key never gives 0.
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_NE(Scramble(one)[0], '\0');
    }
    // The key repeats after 55 bytes.
    const std::string long56(56, 'q');
    const std::string s = Scramble(long56);
    EXPECT_EQ(s[55], s[0]);
    EXPECT_NE(Scramble(std::string(2, 'q'))[0], Scramble(std::string(2, 'q'))[1]);
}

TEST(CodingTest, PrintablePasswordsAreStoredAsPlainScrambledBytes)
{
    const std::string passwords[] = {"",
                                     "secret",
                                     "pa ss",
                                     " edge blanks ",
                                     "#61=#13#10",
                                     AllPrintable(),
                                     std::string(200, '~')};
    for (const std::string& password : passwords) {
        EXPECT_EQ(PasswordToFileValue(password), Scramble(password));
        EXPECT_EQ(ThroughTheFile(password), password);
    }
}

TEST(CodingTest, PlainScrambledValuesStayReadable)
{
    // A value written without the hex form, as data.ini has always held it.
    EXPECT_EQ(PasswordFromFileValue(Scramble("hunter2")), "hunter2");
    EXPECT_EQ(PasswordFromFileValue(""), "");
}

TEST(CodingTest, ScrambledBytesTheFileWouldBreakComeBackUnchanged)
{
    // Passwords chosen through the inverse so that their scrambled form holds what the file
    // cannot keep: CR, LF, edge blanks and control bytes, a leading "#" or "#X".
    const std::string scrambledForms[] = {
        "\r",      "\n",     "ab\r\ncd", "\rx",   "x\n",
        " lead",   "trail ", "\tx",      "x\x01", "\x7Fx",
        "#Xplain", "#X41",   "#",        " ",     std::string(60, '\n'),
    };
    for (const std::string& scrambled : scrambledForms) {
        const std::string password = Unscramble(scrambled);
        ASSERT_EQ(Scramble(password), scrambled);
        const std::string value = PasswordToFileValue(password);
        EXPECT_TRUE(value.starts_with("#X")) << value;
        EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(ThroughTheFile(password), password);
    }
}

TEST(CodingTest, HighBytePasswordsSurviveWhateverTheyScrambleTo)
{
    for (int first = 128; first < 256; ++first) {
        std::string password;
        for (int i = 0; i < 70; ++i)
            password += static_cast<char>((first + i * 37) % 127 + 128);
        EXPECT_EQ(ThroughTheFile(password), password) << first;
    }
}

TEST(CodingTest, MalformedHexFormReadsAsPlainScrambledText)
{
    for (const std::string value : {"#X", "#X4", "#Xzz", "#X0G"})
        EXPECT_EQ(PasswordFromFileValue(value), Unscramble(value)) << value;
}

} // namespace
} // namespace nimbrel
