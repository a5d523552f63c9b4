#pragma once

#include <string>
#include <string_view>

namespace nimbrel {

// The one URL encoder of the program and the weather service, for a value that goes into an
// address as one path segment or one query value.
//
// Letters, digits and "-._~" (the unreserved set of RFC 3986) stay; every other byte, blanks
// and "&", "=", "?", "/", "#", "+" and "%" among them, becomes "%" and two upper-case
// hexadecimal digits. Bytes go through one by one, so UTF-8 and 8-bit code page text are
// encoded alike. A typed text can therefore never add a parameter or a path step.
//
// alsoKept names further bytes that stay as they are (A's location codes keep their "|").
// With KeepEscapes::Yes a valid "%XX" already in the text stays too, for a value stored
// already encoded; a "%" without two hexadecimal digits after it is encoded as "%25".
enum class KeepEscapes
{
    No,
    Yes,
};

std::string PercentEncode(std::string_view bytes, std::string_view alsoKept = {},
                          KeepEscapes keepEscapes = KeepEscapes::No);

} // namespace nimbrel
