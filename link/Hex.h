#pragma once

#include "Result.h"

#include <string>
#include <string_view>

namespace cyclerlink {

class Prompts;

inline constexpr const char* kNotHexMessage = "This is not hexadecimal number";

// A received field: one or more hexadecimal digits of either case and nothing else
// (the cycler writes fixed-width fields, so a blank or sign is a garbled byte).
Result<unsigned> parseHexField(std::string_view digits);

// The field at 1-based positions [first, first + width) of a response; fails when the
// response is too short or the characters are not hexadecimal.
Result<unsigned> hexFieldAt(std::string_view response, std::size_t first, std::size_t width);

// A number sent to the cycler: upper-case hexadecimal, at least two digits.
std::string toHex2(unsigned value);

// Four binary digits per hexadecimal digit, most significant first; fails on any other
// character, naming it.
Result<std::string> hexDigitsToBits(std::string_view hexDigits);

// The program's conversion: on a character that is not a hexadecimal digit it shows
// "This is not hexadecimal number" and gives an empty text, so every tested bit reads 0.
std::string HexDigitsToBits(std::string_view hexDigits, Prompts& prompts);

// True when binary digit `digit` (1 = most significant) of `bits` is "1".
bool bitIsSet(std::string_view bits, std::size_t digit);

} // namespace cyclerlink
