#pragma once

#include "update/ManifestDownload.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace quillaro
{
// Runs update checks on their own threads and owns those threads.
//
// A check may never outlive its limit: when it runs too long its download is
// cancelled. And a check may never outlive the plug-in's code: the module-wide
// instance is shut down with the framework, before the host can unload the
// module, and shutting down cancels every check and waits - with a bound - until
// their threads have ended. Should a thread still be running when the bound
// expires, the module is pinned in memory instead, so it never runs unloaded code
// and the host never hangs.
class UpdateCheckJobs
{
public:
    struct Settings
    {
        juce::URL manifest;             // the first address asked
        bool allowLoopbackHttp = false; // test builds only, see ManifestDownload
        int checkLimitMs = 10000;       // from start to the end of the job, everything included
        int shutdownWaitMs = 2000;      // how long shutdown waits for running checks
    };

    // Receives the result on the check's thread.
    using ResultCallback = std::function<void (bool newerVersionPublished)>;
    using Job = std::function<void (ManifestDownload&)>;
    // Starts one check that answers through the callback: what an editor is given.
    using StartCheck = std::function<void (ResultCallback)>;

    explicit UpdateCheckJobs (Settings);
    ~UpdateCheckJobs();

    // Fetches the manifest and reports whether it names a newer version, false after
    // any failure. Returns at once.
    void startCheck (ResultCallback onResult);

    // Cancels all checks and waits at most shutdownWaitMs for their threads to end.
    // True when they all ended; later starts are ignored either way.
    bool shutdown();

    int getNumRunning() const;

    // A check by the plug-in's own instance, with the release settings: created on first
    // use, shut down and deleted with the framework (which the plug-in wrapper shuts down
    // before the module goes). Message thread only.
    static void launch (ResultCallback onResult);

    // The site's manifest on https; what a shipped plug-in always uses.
    static Settings releaseSettings();

protected:
    // Runs any job under the same limit and shutdown guarantees. Returns at once.
    void start (Job job);

private:
    struct State;
    struct Check;
    class ModuleInstance;

    // The job of one check, on its own thread.
    static void runUpdateCheck (ManifestDownload&, const juce::URL& manifest, const ResultCallback& onResult);
    static void watch (std::shared_ptr<State> state);

    Settings settings;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckJobs)
};
} // namespace quillaro
