#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// Runs the quillaro-render executable as a user would, with its standard error
// either a plain pipe (as in a script) or a terminal.
class ToolRunner
{
public:
    struct Run
    {
        int exitStatus = -1;
        juce::String standardOutput, standardError; // on a terminal both arrive in standardError
    };

    static Run run (const juce::StringArray& arguments);
    static Run runOnTerminal (const juce::StringArray& arguments);

    // Starts the tool with its output discarded; wait with waitFor.
    static pid_t start (const juce::StringArray& arguments);
    static int waitFor (pid_t child);
};
