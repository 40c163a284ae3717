#include "update/UpdateCheckJobs.h"

#include "update/SiteAddresses.h"
#include "update/VersionCheck.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
#    ifndef NOMINMAX
#        define NOMINMAX
#    endif
#    include <windows.h>
#else
#    include <dlfcn.h>
#endif

namespace quillaro
{
namespace
{
// Keeps the code of this module mapped until the process ends, for a thread that
// is still running in it when the module would otherwise be unloaded.
void keepModuleLoaded()
{
    static std::atomic<bool> pinned { false };

    if (pinned.exchange (true))
        return;

#if JUCE_WINDOWS
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                        reinterpret_cast<LPCWSTR> (&keepModuleLoaded), &module);
#else
    Dl_info info {};

    // The extra reference is never released; RTLD_NODELETE makes dlclose keep the module.
    if (dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

juce::uint32 nowMs() { return juce::Time::getMillisecondCounter(); }
} // namespace

// Shared between the owner, the watchdog and the check threads, so that a thread
// left running past a timed-out shutdown still finds it alive.
struct UpdateCheckJobs::State
{
    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Check>> checks;
    juce::WaitableEvent wake;
    juce::WaitableEvent watchdogEnded { true };
    std::thread watchdog;
    bool shuttingDown = false;
    std::optional<bool> shutdownResult;
};

struct UpdateCheckJobs::Check
{
    explicit Check (ManifestDownload::AddressCheck addressCheck) : download (std::move (addressCheck)) {}

    ManifestDownload download;
    juce::uint32 deadline = 0;
    bool cancelRequested = false; // watchdog's own bookkeeping
    std::atomic<bool> finished { false };
    std::thread thread;
};

UpdateCheckJobs::UpdateCheckJobs (Settings s) : settings (std::move (s)), state (std::make_shared<State>()) {}

UpdateCheckJobs::~UpdateCheckJobs() { shutdown(); }

void UpdateCheckJobs::startCheck (ResultCallback onResult)
{
    start ([manifest = settings.manifest, onResult = std::move (onResult)] (ManifestDownload& download)
           { runUpdateCheck (download, manifest, onResult); });
}

void UpdateCheckJobs::runUpdateCheck (ManifestDownload& download, const juce::URL& manifest, const ResultCallback& onResult)
{
    // Every failure - no answer, a refused address, a bad status, an oversized or
    // unreadable body - ends here as "not newer", and is still reported.
    const auto body = download.fetch (manifest);
    onResult (body.has_value() && manifestAnnouncesNewerVersion (*body));
}

void UpdateCheckJobs::start (Job job)
{
    const auto allowLoopback = settings.allowLoopbackHttp;
    auto check = std::make_shared<Check> ([allowLoopback] (const juce::URL& address)
                                          { return ManifestDownload::isPermittedSiteAddress (address, allowLoopback); });
    check->deadline = nowMs() + (juce::uint32) juce::jmax (0, settings.checkLimitMs);

    const juce::ScopedLock sl (state->lock);

    if (state->shuttingDown)
        return;

    // Thread creation is the one place here that can throw; out of threads, the
    // check simply does not happen, as after any other failure.
    try
    {
        if (! state->watchdog.joinable())
        {
            state->watchdogEnded.reset();
            state->watchdog = std::thread (watch, state);
        }

        check->thread = std::thread (
            [s = state, check, job = std::move (job)]
            {
                job (check->download);
                check->finished = true;
                s->wake.signal();
            });
    }
    catch (const std::system_error&)
    {
        return;
    }

    state->checks.push_back (std::move (check));
    state->wake.signal();
}

void UpdateCheckJobs::watch (std::shared_ptr<State> state)
{
    for (;;)
    {
        std::vector<std::shared_ptr<Check>> overdue;
        int waitMs = -1;

        {
            const juce::ScopedLock sl (state->lock);
            const auto now = nowMs();
            auto& checks = state->checks;

            for (auto it = checks.begin(); it != checks.end();)
            {
                auto& check = **it;

                if (check.finished)
                {
                    // Its job has returned; joining waits only for the thread's last steps.
                    // (A shutdown that timed out has already let the thread go.)
                    if (check.thread.joinable())
                        check.thread.join();
                    it = checks.erase (it);
                    continue;
                }

                const auto remainingMs = (int) (check.deadline - now);

                if (! check.cancelRequested && (state->shuttingDown || remainingMs <= 0))
                {
                    check.cancelRequested = true;
                    overdue.push_back (*it);
                }
                else if (! check.cancelRequested)
                {
                    waitMs = waitMs < 0 ? remainingMs : juce::jmin (waitMs, remainingMs);
                }

                ++it;
            }

            if (state->shuttingDown && checks.empty())
                break;
        }

        // Outside the lock: cancelling can take a moment inside the network layer,
        // and starting a check must never wait for that.
        for (auto& check : overdue)
            check->download.cancel();

        state->wake.wait (waitMs);
    }

    state->watchdogEnded.signal();
}

bool UpdateCheckJobs::shutdown()
{
    {
        const juce::ScopedLock sl (state->lock);

        if (state->shutdownResult.has_value())
            return *state->shutdownResult;

        state->shuttingDown = true;

        if (! state->watchdog.joinable())
        {
            state->shutdownResult = true;
            return true;
        }
    }

    state->wake.signal();

    // The watchdog ends only after it has joined every check thread.
    if (state->watchdogEnded.wait (settings.shutdownWaitMs))
    {
        state->watchdog.join();
        const juce::ScopedLock sl (state->lock);
        state->shutdownResult = true;
        return true;
    }

    // Some check ignores its cancellation (a name look-up can hold the network layer).
    // Let the threads finish on their own, in code that stays loaded.
    keepModuleLoaded();

    const juce::ScopedLock sl (state->lock);

    for (auto& check : state->checks)
        if (check->thread.joinable())
            check->thread.detach();

    state->watchdog.detach();
    state->shutdownResult = false;
    return false;
}

int UpdateCheckJobs::getNumRunning() const
{
    const juce::ScopedLock sl (state->lock);
    int running = 0;

    for (auto& check : state->checks)
        if (! check->finished)
            ++running;

    return running;
}

//==============================================================================
class UpdateCheckJobs::ModuleInstance : private juce::DeletedAtShutdown
{
public:
    static UpdateCheckJobs& get()
    {
        if (current == nullptr)
            current = new ModuleInstance();

        return current->jobs;
    }

private:
    ModuleInstance() : jobs (releaseSettings()) {}

    ~ModuleInstance() override
    {
        jobs.shutdown();
        current = nullptr;
    }

    UpdateCheckJobs jobs;
    static inline ModuleInstance* current = nullptr;
};

void UpdateCheckJobs::launch (ResultCallback onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ModuleInstance::get().startCheck (std::move (onResult));
}

UpdateCheckJobs::Settings UpdateCheckJobs::releaseSettings()
{
    Settings release;
    release.manifest = juce::URL (manifestUrl());
    release.allowLoopbackHttp = QUILLARO_ALLOW_LOOPBACK_HTTP != 0;
    return release;
}
} // namespace quillaro
