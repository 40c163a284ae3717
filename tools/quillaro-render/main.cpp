#include "RenderCommand.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

using namespace quillaro;

namespace
{
std::atomic<bool> cancelled { false };

extern "C" void requestCancel (int) { cancelled.store (true); }
} // namespace

int main (int argc, char** argv)
{
    // Ctrl-C and kill stop between two blocks, so the temporary file is removed
    // and nothing half-written is left behind.
    std::signal (SIGINT, requestCancel);
    std::signal (SIGTERM, requestCancel);

    // The processor's parameter state and the plot's fonts expect the framework
    // to be initialised; this needs no display.
    juce::ScopedJuceInitialiser_GUI framework;

    return RenderCommand::run (argc - 1, argv + 1, cancelled);
}
