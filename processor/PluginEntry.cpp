#include "processor/QuillaroAudioProcessor.h"

// The framework's wrappers create the processor through this function. It has a file of
// its own so that a test module can link the shared code with an entry of its own.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new quillaro::QuillaroAudioProcessor(); }
