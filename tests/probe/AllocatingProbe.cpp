#include "processor/QuillaroAudioProcessor.h"

#include <memory>

using namespace quillaro;

// A deliberately faulty plug-in that checks the checker: Quillaro with a heap allocation
// (and the release of the previous one) in every block. pluginval's "Allocations during
// process" test must fail it; if it passes, that test sees nothing.
namespace
{
class AllocatingProcessor : public QuillaroAudioProcessor
{
public:
    using QuillaroAudioProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        scratch = std::make_unique<float[]> ((size_t) buffer.getNumSamples() + 1);
        QuillaroAudioProcessor::processBlock (buffer, midi);
    }

private:
    std::unique_ptr<float[]> scratch;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new AllocatingProcessor(); }
