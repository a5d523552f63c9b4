#pragma once

#include "base/atomic_file.h"
#include "base/text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nimbrel {

// Section and key names compare with ASCII case folding; other bytes compare as they are.
bool SameName(std::string_view a, std::string_view b);

// A 32-bit integer in decimal, or in hexadecimal after "$", "0x" or "0X" (up to eight
// digits, taken as the 32-bit pattern, so "$FFFFFFFF" is -1), with an optional sign.
// Anything else, including numbers outside 32 bits, gives nothing.
std::optional<int> ParseInteger(std::string_view text);

// Date-times: decimal floating-point text with up to 15 significant digits and the locale's
// decimal separator; a "." in the text is refused when the locale uses another separator.
std::string FormatDateTime(double value, char decimalSeparator);
std::optional<double> ParseDateTime(std::string_view text, char decimalSeparator);

// The text of a settings file as the 8-bit text the format holds: a UTF-8 byte order mark
// is dropped, and UTF-16 text (after either byte order mark, or without one when it begins
// with an ASCII character) becomes UTF-8. Text is nullopt for UTF-16 that does not decode.
struct FileText
{
    std::optional<std::string> Text;
    bool WasUtf16 = false;
};
FileText EightBitText(std::string_view bytes);

// The key=value file of data.ini, held in memory.
//
// Reading: lines end at CR LF, CR or LF; each is trimmed of blanks and ASCII control
// characters (TrimBlanksAndDel: bytes above 127 are text in the locale's 8-bit encoding);
// empty lines, lines starting with ";" and lines ahead of the first section are skipped;
// "[name]" opens a section; other lines split at their first "=" into a trimmed key and value,
// and lines without "=" are dropped.
// Names compare with ASCII case folding. A key given twice keeps its last value; a section
// given twice keeps only its last occurrence's keys, at the place of its first occurrence.
//
// Writing: sections in the order of first writing, each with its keys in the order of first
// writing and one empty line after it; CR LF line ends.
class IniFile
{
public:
    void Parse(std::string_view text);
    std::string Serialize() const;
    void Clear();

    // A missing file gives an empty IniFile and success. bytes, when given, receives the
    // file's content as read; wasUtf16, whether it was UTF-16 text (see EightBitText).
    FileResult Load(const std::string& path, std::string* bytes = nullptr,
                    bool* wasUtf16 = nullptr);
    FileResult Save(const std::string& path) const;

    bool SectionExists(std::string_view section) const;
    std::vector<std::string> SectionNames() const;
    // nullptr when the key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // 0 when missing or unreadable.
    double ReadDateTime(std::string_view section, std::string_view key,
                        char decimalSeparator) const;

    // A value can only be one line: CR and LF bytes in it are written as blanks. Values that
    // may hold line breaks must be escaped by the caller.
    void WriteString(std::string_view section, std::string_view key, std::string value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteDateTime(std::string_view section, std::string_view key, double value,
                       char decimalSeparator);

private:
    struct Entry
    {
        std::string Key;
        std::string Value;
    };
    struct Section
    {
        std::string Name;
        std::vector<Entry> Entries;
        std::unordered_map<std::string, std::size_t> KeyIndex; // folded key -> entry
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    Section& SectionFor(std::string_view name);
    static std::string& ValueFor(Section& section, std::string_view key);

    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // folded name -> section
};

} // namespace nimbrel
