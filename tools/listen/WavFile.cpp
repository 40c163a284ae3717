/*
 * Loads a whole WAV file into memory and walks its chunks up to the sound data, which becomes one
 * float vector per channel. read returns an empty string on success and a message otherwise; since
 * it sets the sample rate and channels on the way, use them only after success. mono then averages
 * the channels.
 */
#include "WavFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quillaro::listen
{
namespace
{
// The bytes are little-endian. The top one is widened first, as 0x80 or more shifted by 24 does
// not fit an int.
std::uint32_t u32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint16_t u16 (const unsigned char* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }
} // namespace

std::string WavFile::read (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return "cannot open " + path;
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return path + " is not a WAV file";

    int format = 0, numChannels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        const auto* chunk = bytes.data() + at;
        size_t size = u32 (chunk + 4);
        const size_t body = at + 8;
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = u16 (chunk + 8);
            numChannels = u16 (chunk + 10);
            sampleRate = u32 (chunk + 12);
            bits = u16 (chunk + 22);
            // The extensible format keeps the real code 24 bytes into the chunk body, hence the 26
            // bytes required.
            if (format == 0xFFFE && size >= 26)
                format = u16 (chunk + 32);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (numChannels <= 0 || bits == 0)
                return path + ": data before format";
            // Streaming writers leave the size open.
            if (size == 0 || size == 0xFFFFFFFF || body + size > bytes.size())
                size = bytes.size() - body;
            const int bytesPerSample = bits / 8;
            // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
            const size_t frames = size / (size_t) (bytesPerSample * numChannels);
            channels.assign ((size_t) numChannels, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < numChannels; ++c)
                {
                    const auto* p = bytes.data() + body + (i * (size_t) numChannels + (size_t) c) * (size_t) bytesPerSample;
                    float v = 0.0f;
                    // Integers are divided by their negative full scale, so -32768 becomes -1. The
                    // 24-bit case reads from one byte early, which the chunk header before the
                    // data makes possible, masks that byte off and shifts down with the sign kept:
                    // FF FF FF becomes -1 before scaling.
                    if (format == 3 && bits == 32)
                        std::memcpy (&v, p, 4);
                    else if (format == 1 && bits == 16)
                        v = (float) (std::int16_t) u16 (p) / 32768.0f;
                    else if (format == 1 && bits == 24)
                        v = (float) ((std::int32_t) (u32 (p - 1) & 0xFFFFFF00u) >> 8) / 8388608.0f;
                    else if (format == 1 && bits == 32)
                        v = (float) ((double) (std::int32_t) u32 (p) / 2147483648.0);
                    else
                        return path + ": unsupported sample format";
                    channels[(size_t) c][i] = v;
                }
            return {};
        }
        // Chunks are padded to even lengths, so one of 5 bytes takes up 6.
        at = body + size + (size & 1);
    }
    return path + ": no audio data";
}

std::vector<float> WavFile::mono() const
{
    if (channels.empty())
        return {};
    // Relies on the channels being equally long, as read leaves them.
    std::vector<float> out (channels[0].size(), 0.0f);
    for (const auto& c : channels)
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += c[i] / (float) channels.size();
    return out;
}
} // namespace quillaro::listen
