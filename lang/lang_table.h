#pragma once

#include "base/atomic_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// The lines of one language file, in file order, held in memory.
//
// A line "<Name>=<Value>" is named by the text before its first "="; nothing is trimmed, so
// "Name =x" is not named "Name". A line without "=" has no name; it stays and is written
// back as it was. Names compare without regard to letter case; of two equal names the
// first one counts. Lookups scan from the top: files are a few hundred lines.
class LangTable
{
public:
    // Reads the file (see lang_encoding.h for the encodings). A missing file is a failure;
    // missing, when given, tells it apart. So is a file larger than kMaxFileBytes, which is
    // not read at all.
    FileResult Load(const std::string& path, bool* missing = nullptr);
    // Language files are a few hundred lines; anything this large is not one, and reading it
    // at every start would cost seconds and memory.
    static constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;
    // UTF-16 LE with its mark, CR LF after every line.
    FileResult Save(const std::string& path) const;

    // legacyCharset: see DecodeLangFile.
    void Parse(std::string_view bytes, const std::string& legacyCharset);
    // False when the text read had bytes without a character (see DecodedLangText).
    bool DecodedWithoutLoss() const { return m_lossless; }
    std::string Serialize() const;

    std::vector<std::string> Lines() const;
    bool Empty() const { return m_lines.empty(); }

    // The value of the first line named section + "." + key, valid until the next change.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // The stored value, or defaultValue when the line is missing or its value is blank
    // (only characters up to and including the blank). A value is returned as stored.
    std::string ReadValue(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    bool HasValue(std::string_view section, std::string_view key) const;
    // Replaces the first line of that name in place, or appends one; an empty value
    // deletes the line.
    void WriteValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line
    {
        std::string Text;
        std::u32string FoldedName; // empty for a line without "="
        bool Named = false;
    };
    static Line MakeLine(std::string text);
    std::size_t IndexOf(std::string_view section, std::string_view key) const;

    std::vector<Line> m_lines;
    bool m_lossless = true;
};

} // namespace nimbrel
