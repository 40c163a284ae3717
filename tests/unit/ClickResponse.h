#pragma once

#include "ProcessorRig.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"

#include <cmath>
#include <utility>
#include <vector>

namespace quillaro
{
// The response of the plug-in to a click in both channels, moved from a close, dry Base to
// moveMetres in a space, default settings but for those and any given, long enough for the
// space to ring out.
struct ClickResponse
{
    std::vector<float> left, right;
    int directAt;      // where the direct sound peaks in the left channel
    int directAtRight; // and in the right
};

inline ClickResponse clickResponse (int space, float moveMetres, double rate, float clickLevel = 0.05f,
                                    const std::vector<std::pair<const char*, float>>& settings = {})
{
    constexpr float baseMetres = 0.3f;
    ProcessorRig rig (2, 2, rate);
    rig.set (ParameterIds::space, static_cast<float> (space));
    rig.set (ParameterIds::initialDistance, baseMetres);
    rig.set (ParameterIds::distanceOffset, moveMetres);
    for (const auto& [id, value] : settings)
        rig.set (id, value);
    const float arrival = rig.processor.computeMoveTargets().delaySamples;
    const int clickAt = static_cast<int> (0.01 * rate);
    const int length = clickAt + static_cast<int> ((spaceAt (space).tailSeconds (0.0f) + 0.2) * rate);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, clickAt, clickLevel);
    buffer.setSample (1, clickAt, clickLevel);
    rig.render (buffer, 512);
    ClickResponse r { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + length),
                      std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + length), 0, 0 };
    // The direct sound is the loudest sample within a millisecond of its arrival.
    const int expected = clickAt + static_cast<int> (std::lround (arrival));
    const int reach = static_cast<int> (0.001 * rate);
    const auto loudestNear = [&] (const std::vector<float>& x)
    {
        int at = expected - reach;
        for (int n = expected - reach; n <= expected + reach; ++n)
            if (std::abs (x[static_cast<size_t> (n)]) > std::abs (x[static_cast<size_t> (at)]))
                at = n;
        return at;
    };
    r.directAt = loudestNear (r.left);
    r.directAtRight = loudestNear (r.right);
    return r;
}
} // namespace quillaro
