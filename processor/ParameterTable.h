#pragma once

#include "dsp/PlacementParameters.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"

namespace quillaro
{
// The fifteen parameters, described once: the parameter layout, the processor's raw
// values, the block's snapshot, the editor's knobs and quillaro-render's options all
// follow from this table. Order and IDs are part of every saved state and of the hosts'
// automation: append, never reorder or rename.
enum class ParameterIndex : int
{
    move,
    baseDistance,
    focus,
    air,
    room,
    detail,
    roomCharacter,
    deReverb,
    transient,
    density,
    autoGain,
    output,
    motion,
    space,
    sync,
};

inline constexpr int numParameters = 15;

// How Motion follows a change of setting; its values are the choice's indices.
inline constexpr const char* motionChoices[] { "Stepped", "Glide", "Crossfade" };

struct ParameterInfo
{
    const char* id;   // in the host, the saved state and the editor
    const char* name; // what hosts show
    float minimum, maximum, step, defaultValue;
    bool isSwitch;                             // on or off, 0 or 1
    float PlacementParameters::*snapshotField; // where a block's snapshot keeps it
    const char* caption;                       // the editor's caption
    const char* option;                        // quillaro-render's option
    const char* optionValue;                   // how its help writes the value
    const char* optionHelp;
    // A choice between names: the value is the index of one. nullptr for a number or a switch.
    const char* const* choices = nullptr;
    int numChoices = 0;
};

// One parameter a row.
// clang-format off
inline constexpr ParameterInfo parameterTable[numParameters] {
    { ParameterIds::distanceOffset, "Move", 0.0f, 20.0f, 0.01f, 1.0f, false, &PlacementParameters::distanceOffset, "Move",
      "--move", "M", "target distance in metres" },
    { ParameterIds::initialDistance, "Base Distance", 0.0f, 20.0f, 0.01f, 1.0f, false, &PlacementParameters::initialDistance,
      "Base Distance", "--base", "M", "recorded distance in metres" },
    { ParameterIds::focus, "Focus", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::focus, "Focus", "--focus", "V", "focus" },
    { ParameterIds::air, "Air", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::air, "Air", "--air", "V", "air" },
    { ParameterIds::room, "Room", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::room, "Room", "--room", "V", "room" },
    { ParameterIds::detail, "Detail", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::detail, "Detail", "--detail", "V", "detail" },
    { ParameterIds::roomCharacter, "Room Character", -5.0f, 10.0f, 0.01f, 0.0f, false, &PlacementParameters::roomCharacter, "Character",
      "--character", "V", "room character" },
    { ParameterIds::deReverb, "DeReverb", 0.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::deReverb, "DeReverb", "--dereverb", "V",
      "dereverberation" },
    { ParameterIds::transientBlur, "Transient", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::transientBlur, "Transient",
      "--transient", "V", "transient shaping" },
    { ParameterIds::density, "Density", -1.0f, 1.0f, 0.001f, 0.0f, false, &PlacementParameters::density, "Density", "--density", "V",
      "density" },
    { ParameterIds::autoGain, "Auto Gain", 0.0f, 1.0f, 1.0f, 1.0f, true, &PlacementParameters::autoGain, "Auto Gain", "--auto-gain",
      "on|off", "automatic level compensation" },
    { ParameterIds::output, "Output", -24.0f, 24.0f, 0.01f, 0.0f, false, &PlacementParameters::output, "Output", "--output-db", "DB",
      "output level in dB" },
    { ParameterIds::motion, "Motion", 0.0f, 2.0f, 1.0f, 1.0f, false, &PlacementParameters::motion, "Motion", "--motion",
      "stepped|glide|crossfade", "how changes are followed", motionChoices, 3 },
    { ParameterIds::space, "Space", 0.0f, static_cast<float> (numSpaces - 1), 1.0f, static_cast<float> (defaultSpaceIndex), false,
      &PlacementParameters::space, "Space", "--space", "NAME|INDEX", "the space the source is heard in", spaceNames, numSpaces },
    { ParameterIds::sync, "Sync to Picture", 0.0f, 1.0f, 1.0f, 0.0f, true, &PlacementParameters::sync, "Sync to Picture", "--sync",
      "on|off", "leave out the arrival delay, so the sound stays on the picture" },
};
// clang-format on

constexpr int indexOf (ParameterIndex index) noexcept { return static_cast<int> (index); }

constexpr const ParameterInfo& parameterInfo (ParameterIndex index) noexcept { return parameterTable[indexOf (index)]; }
} // namespace quillaro
