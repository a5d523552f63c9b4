#include "cities/settings/coding.h"

#include "cities/settings/ini_file.h"

namespace nimbrel {

namespace {

// 55 printable ASCII characters; changing it makes every stored password unreadable.
constexpr std::string_view kKey = "Nimbrel~7qZ!pV2w@d9Lx#c4Rf^Yb8*Hs%Tj3Gm+eK5(uN0)aQ6;oW1";
static_assert(kKey.size() == 55);

constexpr std::string_view kHexMark = "#X";

bool NeedsHexForm(std::string_view scrambled)
{
    if (scrambled.empty())
        return false;
    if (scrambled.front() == '#')
        return true;
    if (IsBlankOrDelByte(static_cast<unsigned char>(scrambled.front())) ||
        IsBlankOrDelByte(static_cast<unsigned char>(scrambled.back())))
        return true;
    return scrambled.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string Scramble(std::string_view password)
{
    std::string result(password.size(), '\0');
    for (std::size_t i = 0; i < password.size(); ++i) {
        int s = static_cast<unsigned char>(password[i]) +
                static_cast<unsigned char>(kKey[i % kKey.size()]);
        if (s > 255)
            s -= 255;
        result[i] = static_cast<char>(s);
    }
    return result;
}

std::string Unscramble(std::string_view scrambled)
{
    std::string result(scrambled.size(), '\0');
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        int d = static_cast<unsigned char>(scrambled[i]) -
                static_cast<unsigned char>(kKey[i % kKey.size()]);
        if (d <= 0)
            d += 255;
        result[i] = static_cast<char>(d);
    }
    return result;
}

std::string PasswordToFileValue(std::string_view password)
{
    const std::string scrambled = Scramble(password);
    if (!NeedsHexForm(scrambled))
        return scrambled;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string value(kHexMark);
    for (const char c : scrambled) {
        const auto byte = static_cast<unsigned char>(c);
        value += kDigits[byte >> 4];
        value += kDigits[byte & 15];
    }
    return value;
}

std::string PasswordFromFileValue(std::string_view value)
{
    if (value.starts_with(kHexMark) && value.size() > kHexMark.size() && value.size() % 2 == 0) {
        std::string scrambled;
        bool valid = true;
        for (std::size_t i = kHexMark.size(); i < value.size() && valid; i += 2) {
            const int high = HexDigitValue(value[i]);
            const int low = HexDigitValue(value[i + 1]);
            valid = high >= 0 && low >= 0;
            scrambled += static_cast<char>(high * 16 + low);
        }
        if (valid)
            return Unscramble(scrambled);
    }
    return Unscramble(value);
}

} // namespace nimbrel
