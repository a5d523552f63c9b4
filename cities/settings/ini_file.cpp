#include "cities/settings/ini_file.h"
#include "base/text_encoding.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace nimbrel {

namespace {

char FoldByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Fold(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = FoldByte(c);
    return folded;
}

std::string OneLine(std::string value)
{
    if (std::memchr(value.data(), '\r', value.size()) == nullptr &&
        std::memchr(value.data(), '\n', value.size()) == nullptr)
        return value;
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

} // namespace

bool SameName(std::string_view a, std::string_view b)
{
    return SameIgnoringAsciiCase(a, b);
}

std::optional<int> ParseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(text.front() == '$' ? 1 : 2);
        if (text.empty() || text.size() > 8)
            return std::nullopt;
        std::uint32_t bits = 0;
        for (const char c : text) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return std::nullopt;
            bits = bits * 16 + static_cast<std::uint32_t>(digit);
        }
        value = static_cast<std::int32_t>(bits);
    } else {
        if (text.empty())
            return std::nullopt;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > static_cast<long long>(INT_MAX) + 1)
                return std::nullopt;
        }
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

std::string FormatDateTime(double value, char decimalSeparator)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.')
            c = decimalSeparator;
    return text;
}

std::optional<double> ParseDateTime(std::string_view text, char decimalSeparator)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    char buffer[64];
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == decimalSeparator)
            c = '.';
        else if (c == '.')
            return std::nullopt;
        buffer[i] = c;
    }
    double value = 0;
    const auto result = std::from_chars(buffer, buffer + text.size(), value);
    if (result.ec != std::errc() || result.ptr != buffer + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void IniFile::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}

void IniFile::Parse(std::string_view text)
{
    Clear();
    Section* current = nullptr;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    // The next LF is remembered so that many lone CRs ahead of it do not rescan the text.
    std::size_t nextLf = 0;
    bool lfKnown = false;
    while (pos < size) {
        if (!lfKnown || nextLf < pos) {
            const void* lf = std::memchr(data + pos, '\n', size - pos);
            nextLf = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
            lfKnown = true;
        }
        std::size_t lineEnd = nextLf;
        std::size_t next = nextLf + 1;
        if (const void* cr = std::memchr(data + pos, '\r', nextLf - pos)) {
            lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
            next = lineEnd + 1 == nextLf ? nextLf + 1 : lineEnd + 1;
        }
        const std::string_view line = TrimBlanksAndDel(text.substr(pos, lineEnd - pos));
        pos = next;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = TrimBlanksAndDel(line.substr(1, line.size() - 2));
            if (Section* existing = FindSection(name)) {
                // The later occurrence counts: forget what the earlier one gave.
                existing->Entries.clear();
                existing->KeyIndex.clear();
                current = existing;
            } else {
                current = &SectionFor(name);
            }
            continue;
        }
        if (current == nullptr)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        ValueFor(*current, TrimBlanksAndDel(line.substr(0, eq))) =
            TrimBlanksAndDel(line.substr(eq + 1));
    }
}

std::string IniFile::Serialize() const
{
    std::size_t total = 0;
    for (const Section& section : m_sections) {
        total += section.Name.size() + 6;
        for (const Entry& entry : section.Entries)
            total += entry.Key.size() + entry.Value.size() + 3;
    }
    std::string text;
    text.reserve(total);
    for (const Section& section : m_sections) {
        text += '[';
        text += section.Name;
        text += "]\r\n";
        for (const Entry& entry : section.Entries) {
            text += entry.Key;
            text += '=';
            text += entry.Value;
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

FileText EightBitText(std::string_view bytes)
{
    FileText result;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        result.Text = std::string(bytes.substr(3));
        return result;
    }
    bool bigEndian = false;
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
        bytes.remove_prefix(2);
        bigEndian = true;
    } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0 &&
               static_cast<unsigned char>(bytes[0]) < 0x80) {
        // little-endian without a mark
    } else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0 &&
               static_cast<unsigned char>(bytes[1]) < 0x80) {
        bigEndian = true;
    } else {
        result.Text = std::string(bytes);
        return result;
    }
    result.WasUtf16 = true;
    // NULs are kept, as in 8-bit text; anything that does not decode fails the read.
    DecodedLangText decoded = DecodeUtf16(bytes, bigEndian, false);
    if (decoded.Lossless)
        result.Text = std::move(decoded.Text);
    return result;
}

FileResult IniFile::Load(const std::string& path, std::string* bytes, bool* wasUtf16)
{
    Clear();
    std::string content;
    bool missing = false;
    FileResult result = ReadWholeFile(path, content, missing);
    if (result) {
        const FileText text = EightBitText(content);
        if (wasUtf16 != nullptr)
            *wasUtf16 = text.WasUtf16;
        if (text.Text)
            Parse(*text.Text);
        else
            result = FileResult::Failure("Cannot read \"" + path +
                                         "\": UTF-16 text that does not decode");
    }
    if (bytes != nullptr)
        *bytes = std::move(content);
    return result;
}

FileResult IniFile::Save(const std::string& path) const
{
    // Settings files may hold the scrambled proxy password: the user's alone.
    return WriteFileAtomically(path, Serialize(), 0600, 0700);
}

IniFile::Section* IniFile::FindSection(std::string_view name)
{
    const auto it = m_sectionIndex.find(Fold(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const
{
    const auto it = m_sectionIndex.find(Fold(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

IniFile::Section& IniFile::SectionFor(std::string_view name)
{
    const auto [it, added] = m_sectionIndex.try_emplace(Fold(name), m_sections.size());
    if (added)
        m_sections.push_back(Section{std::string(name), {}, {}});
    return m_sections[it->second];
}

std::string& IniFile::ValueFor(Section& section, std::string_view key)
{
    const auto [it, added] = section.KeyIndex.try_emplace(Fold(key), section.Entries.size());
    if (added)
        section.Entries.push_back(Entry{std::string(key), {}});
    return section.Entries[it->second].Value;
}

bool IniFile::SectionExists(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    names.reserve(m_sections.size());
    for (const Section& section : m_sections)
        names.push_back(section.Name);
    return names;
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return nullptr;
    const auto it = found->KeyIndex.find(Fold(key));
    return it == found->KeyIndex.end() ? nullptr : &found->Entries[it->second].Value;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const std::string* value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::string* value = Find(section, key);
    if (value == nullptr)
        return defaultValue;
    return ParseInteger(*value).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    const std::string* value = Find(section, key);
    if (value == nullptr)
        return defaultValue;
    const std::optional<int> number = ParseInteger(*value);
    return number ? *number != 0 : defaultValue;
}

double IniFile::ReadDateTime(std::string_view section, std::string_view key,
                             char decimalSeparator) const
{
    const std::string* value = Find(section, key);
    if (value == nullptr)
        return 0;
    return ParseDateTime(*value, decimalSeparator).value_or(0);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string value)
{
    ValueFor(SectionFor(section), key) = OneLine(std::move(value));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteDateTime(std::string_view section, std::string_view key, double value,
                            char decimalSeparator)
{
    WriteString(section, key, FormatDateTime(value, decimalSeparator));
}

} // namespace nimbrel
