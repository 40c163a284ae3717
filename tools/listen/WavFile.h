#pragma once

#include <string>
#include <vector>

namespace quillaro::listen
{
// Just enough of the WAV format for the training tools: PCM 16, 24 or 32 bit and
// 32-bit float, any number of channels, read as float channels.
class WavFile
{
public:
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;

    // Empty on success, else what went wrong.
    std::string read (const std::string& path);
    std::vector<float> mono() const;
};
} // namespace quillaro::listen
