/*
 * Launches the render executable as a child process and reports how it ended. The parent builds
 * the argument list, the child redirects its standard streams and replaces itself with the tool,
 * and the parent collects the exit status through waitFor. The three ways to launch differ in
 * where output goes: temporary files read back afterwards, a pseudo-terminal drained while the
 * tool runs, or /dev/null. A child from start stays unreaped until its pid is passed to waitFor.
 */
#include "ToolRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
// Built before fork: between fork and exec the child may only make plain system calls.
struct CommandLine
{
    explicit CommandLine (const juce::StringArray& arguments)
    {
        storage.push_back (QUILLARO_RENDER_EXE);
        for (const auto& a : arguments)
            storage.push_back (a.toStdString());
        // Pointers are taken only once storage is complete: a later push_back could reallocate it
        // and leave them dangling.
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);
    }

    [[noreturn]] void exec()
    {
        execv (argv[0], argv.data());
        // Reached only when execv fails. 127 is the shell's code for a command not found, and
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit (127);
    }

    std::vector<std::string> storage;
    std::vector<char*> argv;
};

int exitStatusOf (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    // Death by signal is reported as a shell does it: SIGSEGV, 11, gives 139.
    return 128 + WTERMSIG (status);
}
} // namespace

ToolRunner::Run ToolRunner::run (const juce::StringArray& arguments)
{
    // Files rather than pipes: no risk of a full pipe blocking the child.
    const auto out = juce::File::createTempFile ("stdout");
    const auto err = juce::File::createTempFile ("stderr");
    const auto outPath = out.getFullPathName().toStdString();
    const auto errPath = err.getFullPathName().toStdString();
    CommandLine command (arguments);

    const pid_t child = fork();
    if (child == 0)
    {
        const int outFd = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nullFd = open ("/dev/null", O_RDONLY);
        dup2 (nullFd, STDIN_FILENO);
        dup2 (outFd, STDOUT_FILENO);
        dup2 (errFd, STDERR_FILENO);
        command.exec();
    }

    Run result;
    result.exitStatus = waitFor (child);
    result.standardOutput = out.loadFileAsString();
    result.standardError = err.loadFileAsString();
    out.deleteFile();
    err.deleteFile();
    return result;
}

ToolRunner::Run ToolRunner::runOnTerminal (const juce::StringArray& arguments)
{
    CommandLine command (arguments);
    int master = -1;
    const pid_t child = forkpty (&master, nullptr, nullptr, nullptr);
    if (child == 0)
        command.exec();

    Run result;
    // Without a child the result keeps its exit status of -1 and its empty strings.
    if (child < 0)
        return result;

    juce::MemoryOutputStream output;
    char chunk[4096];
    // Draining comes before waiting, because a child blocked on a full terminal would never exit.
    for (;;)
    {
        const auto n = read (master, chunk, sizeof (chunk));
        if (n > 0)
            output.write (chunk, (size_t) n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    close (master);
    result.exitStatus = waitFor (child);
    result.standardError = output.toString();
    return result;
}

pid_t ToolRunner::start (const juce::StringArray& arguments)
{
    CommandLine command (arguments);
    const pid_t child = fork();
    if (child == 0)
    {
        const int nullFd = open ("/dev/null", O_RDWR);
        dup2 (nullFd, STDIN_FILENO);
        dup2 (nullFd, STDOUT_FILENO);
        dup2 (nullFd, STDERR_FILENO);
        command.exec();
    }
    return child;
}

int ToolRunner::waitFor (pid_t child)
{
    int status = 0;
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return exitStatusOf (status);
}
