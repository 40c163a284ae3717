#pragma once

namespace quillaro
{
// The parameter IDs that name each parameter in the host, the saved state and the editor.
namespace ParameterIds
{
inline constexpr const char* distanceOffset = "distanceOffset";
inline constexpr const char* initialDistance = "initialDistance";
inline constexpr const char* focus = "focus";
inline constexpr const char* air = "air";
inline constexpr const char* room = "room";
inline constexpr const char* detail = "detail";
inline constexpr const char* roomCharacter = "roomCharacter";
inline constexpr const char* deReverb = "deReverb";
inline constexpr const char* transientBlur = "transientBlur";
inline constexpr const char* density = "density";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* output = "output";
inline constexpr const char* motion = "motion";
inline constexpr const char* space = "space";
inline constexpr const char* sync = "sync";
} // namespace ParameterIds
} // namespace quillaro
