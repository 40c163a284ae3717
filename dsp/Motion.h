#pragma once

namespace quillaro
{
// How the sound follows a change of setting.
enum class Motion
{
    stepped,   // every target changes at the block start, the arrival delay with it
    glide,     // targets follow smoothly; the arrival delay glides, so a moving source bends in pitch
    crossfade, // targets follow smoothly; a new arrival delay is crossfaded in, so the pitch stays
};

// The choice parameter's value, its index, as a mode.
constexpr Motion motionFromValue (float value) noexcept
{
    return value < 0.5f ? Motion::stepped : (value < 1.5f ? Motion::glide : Motion::crossfade);
}
} // namespace quillaro
