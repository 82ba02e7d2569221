// Hexadecimal fields and their expansion to binary digits.
#include "FuzzLine.h"

#include "Hex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::size_t first = in.ConsumeIntegralInRange<std::size_t>(0, 64);
    const std::size_t width = in.ConsumeIntegralInRange<std::size_t>(0, 10);
    // Everything left over becomes the text, so it has to be drawn after the two numbers.
    const std::string text = in.ConsumeRemainingBytesAsString();

    if (const auto v = cyclerlink::parseHexField(text); v && text.size() <= 2)
        FUZZ_ASSERT(cyclerlink::parseHexField(cyclerlink::toHex2(*v)).value() == *v);
    // A field of width 2 must stay below 256. Widths above 7 are skipped because shifting a 32-bit
    // unsigned by 32 is undefined.
    if (const auto v = cyclerlink::hexFieldAt(text, first, width); v && width <= 7)
        FUZZ_ASSERT(*v < (1u << (4 * width)));

    const auto bits = cyclerlink::hexDigitsToBits(text);
    if (bits) {
        FUZZ_ASSERT(bits->size() == 4 * text.size());
        for (char c : *bits)
            FUZZ_ASSERT(c == '0' || c == '1');
        // Starts at 0 and ends one past the last digit, so the positions just outside the text
        // must read as not set.
        for (std::size_t d = 0; d <= bits->size() + 1; ++d)
            FUZZ_ASSERT(cyclerlink::bitIsSet(*bits, d) ==
                        (d >= 1 && d <= bits->size() && (*bits)[d - 1] == '1'));
    }
    // The window's form tells the user once about a digit that is not hexadecimal.
    FuzzedDataProvider none(nullptr, 0);
    fuzzline::FuzzPrompts prompts(none);
    const std::string shown = cyclerlink::HexDigitsToBits(text, prompts);
    // An empty text and a bad digit both give an empty result; only the message count tells them
    // apart.
    if (bits)
        FUZZ_ASSERT(shown == *bits && prompts.messages == 0);
    else
        FUZZ_ASSERT(prompts.messages == 1);
    return 0;
}
