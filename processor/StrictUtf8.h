#pragma once

#include <cstddef>
#include <cstdint>

namespace quillaro
{
// Whether bytes are well-formed UTF-8 (RFC 3629): every continuation byte in place, no
// overlong form, no surrogate, nothing above U+10FFFF. The framework's own check lets
// some malformed sequences through, and its strings then read and write past their
// ends; text from outside (a download, a command line, a saved state) is checked here
// before it becomes a juce::String.
inline bool isStrictUtf8 (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text);
    size_t i = 0;
    while (i < size)
    {
        const uint8_t lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        uint8_t low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong form
            high = lead == 0xed ? 0x9f : 0xbf; // no surrogate
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;  // no overlong form
            high = lead == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
        }
        else
            return false;

        if (size - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}
} // namespace quillaro
