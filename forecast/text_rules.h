#pragma once

#include "base/text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

class LangLookup;

// The documents are read by plain text search, with positions as in base/text.h (TPos,
// PosFrom).

// Copy (text, start, count): a start below 1 is taken as 1; past the end, or a count of 0 or
// less, gives the empty text; the copy stops at the end of the text.
std::string Copy(std::string_view text, TPos start, TPos count);

// The text between the first open and the first close, both searched from the beginning.
// Missing close, or close before open: empty. Missing open: from position length(open) up to
// close.
std::string TagText(std::string_view text, std::string_view open, std::string_view close);

// As TagText, but close is the next one after the end of open: "from the end of the first open
// to the next close". Used for the day, part and hour spans.
std::string TagTextAfter(std::string_view text, std::string_view open, std::string_view close);

enum class TCloseSearch
{
    FromStart, // the first close in the text
    FromOpen,  // the first close at or after the opening marker
};

// The whole element with both markers. A missing close yields a short or empty copy, a missing
// open copies the beginning of the text up to close.
std::string ElementCopy(std::string_view text, std::string_view open, std::string_view close,
                        TCloseSearch closeSearch = TCloseSearch::FromStart);

// Clean-ups. Each gives the result of "find the first match, delete, repeat until nothing
// matches" but in one pass over the text.
//
// CompactLines: a ">" followed by CR LF loses everything up to the next "<".
std::string CompactLines(std::string_view text);
// DropTail: from the last character of head up to the character before the next stop is
// deleted ("<td class=x>" becomes "<td>"). A step that would delete nothing ends the work.
std::string DropTail(std::string_view text, std::string_view head, std::string_view stop);
// DropRange: from start through the end of the next stop is deleted (comments and the like).
std::string DropRange(std::string_view text, std::string_view start, std::string_view stop);
// Every occurrence of marker deleted, also those that earlier deletions bring together, so
// that cleaning a cleaned text changes nothing.
std::string DeleteAll(std::string_view text, std::string_view marker);
// Every occurrence of one byte deleted.
std::string DeleteChar(std::string_view text, char c);

// Lower case of UTF-8 text for the Latin, Greek and Cyrillic letters; other bytes unchanged.
std::string LowerCase(std::string_view text);

// A whole number as the documents write it: optional sign, decimal digits, within int range.
bool ParseWholeNumber(std::string_view text, int& value);

enum class TWindMode
{
    Whole, // each letter becomes its whole language text; the result is lower-cased
    First, // each letter becomes the first character of its language text, case kept
};

// "NNW" through the keys "sWindDirection" + letter; a missing key leaves the letter.
std::string TranslateWindDirection(std::string_view letters, TWindMode mode,
                                   const LangLookup& lang);

// A calm wind, which the XOAP feed writes as a word in place of both the speed and the
// direction ("<s>calm</s>", "<t>CALM</t>"), reads once in the language's word, without a
// unit. Nothing for any other wind.
std::optional<std::string> CalmWindText(std::string_view speed, std::string_view direction,
                                        const LangLookup& lang);

// A whole-number speed multiplied by factor and rounded half up; other texts unchanged.
std::string ApplyWindFactor(const std::string& speed, double factor);

// The hint of a weather picture: the language text "sTxtLong" + code, the document's own
// description by default.
std::string PictureHint(const std::string& code, const std::string& description,
                        const LangLookup& lang);

} // namespace nimbrel
