/*
 * Converts between hexadecimal text, numbers and strings of binary digits. Bad input comes back as
 * a failed Result; HexDigitsToBits alone turns that failure into a message and an empty text.
 * hexFieldAt cuts out a field by its 1-based position and leaves the digit check to parseHexField.
 */
#include "Hex.h"

#include "Prompts.h"

namespace cyclerlink {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

Result<unsigned> parseHexField(std::string_view digits)
{
    if (digits.empty())
        return Result<unsigned>::failure("'$' is not a valid integer value");
    unsigned value = 0;
    for (char c : digits) {
        const int v = hexValue(c);
        // Tested before the multiplication: 0x0FFFFFFF is the largest value that can take another
        // digit within 32 bits. Leading zeros do not count, so 000000001 parses as 1.
        if (v < 0 || value > 0x0FFFFFFFu)
            return Result<unsigned>::failure("'$" + std::string(digits) +
                                             "' is not a valid integer value");
        value = value * 16 + static_cast<unsigned>(v);
    }
    return value;
}

Result<unsigned> hexFieldAt(std::string_view response, std::size_t first, std::size_t width)
{
    // Zero is ruled out first because first - 1 would wrap. Position 3 with width 2 needs four
    // characters.
    if (first < 1 || response.size() < first - 1 + width)
        return Result<unsigned>::failure("response too short for the field at position " +
                                         std::to_string(first));
    return parseHexField(response.substr(first - 1, width));
}

std::string toHex2(unsigned value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // Runs at least once so that 0 yields a digit: 0 becomes 00, 10 becomes 0A and 300 becomes
    // 12C.
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    if (out.size() < 2)
        out.insert(out.begin(), '0');
    return out;
}

Result<std::string> hexDigitsToBits(std::string_view hexDigits)
{
    std::string bits;
    bits.reserve(hexDigits.size() * 4);
    for (char c : hexDigits) {
        const int v = hexValue(c);
        if (v < 0)
            return Result<std::string>::failure(kNotHexMessage);
        for (int b = 3; b >= 0; --b)
            bits.push_back(((v >> b) & 1) ? '1' : '0');
    }
    return bits;
}

std::string HexDigitsToBits(std::string_view hexDigits, Prompts& prompts)
{
    auto bits = hexDigitsToBits(hexDigits);
    if (!bits) {
        prompts.message(kNotHexMessage);
        return {};
    }
    return bits.value();
}

bool bitIsSet(std::string_view bits, std::size_t digit)
{
    return digit >= 1 && digit <= bits.size() && bits[digit - 1] == '1';
}

} // namespace cyclerlink
