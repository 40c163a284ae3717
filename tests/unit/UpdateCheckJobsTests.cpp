/*
 * Runs update checks on their own threads against a local HTTP server and looks at what reaches
 * the callback and how long things take. Each test sets the server's reply, starts jobs, then
 * polls an atomic that the callback writes from another thread. Covered are a normal answer, a
 * check cut off by its time limit, a shutdown that cancels its checks, and a shutdown that gives
 * up waiting for a stubborn job.
 */
#include "LoopbackHttpServer.h"

#include "update/UpdateCheckJobs.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace quillaro;

namespace
{
UpdateCheckJobs::Settings loopbackSettings (const LoopbackHttpServer& server, int checkLimitMs, int shutdownWaitMs)
{
    UpdateCheckJobs::Settings settings;
    settings.manifest = juce::URL (server.getBaseAddress() + "/products.json");
    settings.allowLoopbackHttp = true;
    settings.checkLimitMs = checkLimitMs;
    settings.shutdownWaitMs = shutdownWaitMs;
    return settings;
}

bool waitFor (const std::atomic<int>& value, int expected, int timeoutMs)
{
    // The unsigned difference read as int stays right when the millisecond counter wraps: with end
    // at 5 and the counter at 4294967290, 11 ms remain.
    for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         (int) (end - juce::Time::getMillisecondCounter()) > 0;)
    {
        if (value == expected)
            return true;

        juce::Thread::sleep (5);
    }

    // One last look catches a value that arrived during the final sleep.
    return value == expected;
}

// The runner with its general entry open, to give it a job that ignores cancellation.
struct JobsRunningAnyJob : UpdateCheckJobs
{
    using UpdateCheckJobs::start;
    using UpdateCheckJobs::UpdateCheckJobs;
};

juce::uint32 millisecondsSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }
} // namespace

TEST (UpdateCheckJobs, ReportsTheManifestsAnswer)
{
    LoopbackHttpServer server;
    server.setReply ("/products.json", { 200, R"({"products": {"quillaro": {"latest_version": "1.0.1"}}})" });
    UpdateCheckJobs jobs (loopbackSettings (server, 5000, 2000));

    // -1 means no callback yet, which keeps it apart from a reported false, stored as 0.
    std::atomic<int> newer { -1 };
    jobs.startCheck ([&] (bool result) { newer = result ? 1 : 0; });

    EXPECT_TRUE (waitFor (newer, 1, 5000));
}

TEST (UpdateCheckJobs, EndsACheckThatOutrunsItsLimit)
{
    // Each of these would keep a check alive for long past its limit without one.
    for (auto mode : { LoopbackHttpServer::Reply::Mode::silent, LoopbackHttpServer::Reply::Mode::trickle })
    {
        LoopbackHttpServer server;
        server.setReply ("/products.json",
                         LoopbackHttpServer::Reply (200, R"({"products": {"quillaro": {"latest_version": "9"}}})").in (mode));
        // The limit is 800 ms, so the 2800 ms bound below leaves two seconds for slow machines.
        // The result must be 0 although the reply's manifest names version 9.
        UpdateCheckJobs jobs (loopbackSettings (server, 800, 2000));

        std::atomic<int> newer { -1 };
        const auto start = juce::Time::getMillisecondCounter();
        jobs.startCheck ([&] (bool result) { newer = result ? 1 : 0; });

        EXPECT_TRUE (waitFor (newer, 0, 4000));
        EXPECT_LT (millisecondsSince (start), 2800u);
    }
}

TEST (UpdateCheckJobs, ShutdownCancelsRunningChecksAndWaitsForTheirThreads)
{
    LoopbackHttpServer server;
    server.setReply ("/products.json", LoopbackHttpServer::Reply().in (LoopbackHttpServer::Reply::Mode::silent));

    // With a limit of 60000 ms no check can time out during the test, so only the shutdown can end
    // them.
    UpdateCheckJobs jobs (loopbackSettings (server, 60000, 3000));
    std::atomic<int> results { 0 };

    for (int i = 0; i < 3; ++i)
        jobs.startCheck ([&] (bool) { ++results; });

    // Waits until all three requests have reached the server, so that the shutdown meets checks in
    // mid-flight.
    ASSERT_TRUE (server.waitForRequests (3, 5000));
    EXPECT_EQ (jobs.getNumRunning(), 3);

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (jobs.shutdown());
    // Below the 3000 ms shutdown wait, so a shutdown that used up its whole wait would fail.
    EXPECT_LT (millisecondsSince (start), 2800u);

    // Every check has returned, reported, and its thread has ended.
    EXPECT_EQ (results.load(), 3);
    EXPECT_EQ (jobs.getNumRunning(), 0);

    // Nothing starts after shutdown.
    jobs.startCheck ([&] (bool) { ++results; });
    // Gives a wrongly started check time to show itself before the counts are read again.
    juce::Thread::sleep (100);
    EXPECT_EQ (results.load(), 3);
    EXPECT_EQ (jobs.getNumRunning(), 0);
}

TEST (UpdateCheckJobs, ShutdownGivesUpOnAJobThatIgnoresCancellationWithinItsBound)
{
    LoopbackHttpServer server;
    // Declared outside the block because the job increments it after jobs has been destroyed.
    std::atomic<int> finished { 0 };

    {
        JobsRunningAnyJob jobs (loopbackSettings (server, 60000, 100));
        jobs.start (
            [&] (ManifestDownload&)
            {
                juce::Thread::sleep (1500);
                ++finished;
            });

        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (jobs.shutdown());
        // Less than the job's 1500 ms sleep, which shows that shutdown returned on its own 100 ms
        // wait and not because the job ended.
        EXPECT_LT (millisecondsSince (start), 1200u);
        EXPECT_EQ (finished.load(), 0);
    }

    // The abandoned job still runs to its end on state it co-owns.
    EXPECT_TRUE (waitFor (finished, 1, 3000));
}
