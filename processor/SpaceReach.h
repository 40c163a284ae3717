#pragma once

#include "dsp/Space.h"
#include "dsp/SpaceField.h"

namespace quillaro
{
// How far in front of the listener a source can stand in a space, short of its far wall;
// infinite where the space has no walls. A source moved farther rests before the wall while
// only its level and its room keep following the distance. The window's readout, the
// renderer's listing and their tests ask here, so that the signal path's answer has one
// caller outside it.
inline float spaceReachMetres (const Space& space) noexcept { return SpaceField::reachMetres (space); }
} // namespace quillaro
