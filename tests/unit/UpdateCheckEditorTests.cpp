#include "EditorTestSupport.h"
#include "LoopbackHttpServer.h"

#include "update/UpdateCheckJobs.h"

#include <gtest/gtest.h>

using namespace quillaro;

namespace juce::detail
{
// The framework's own step of its message loop; the public loop functions are
// compiled out in plug-in builds.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// The whole update check as the user meets it: an opened editor asks a real HTTP
// server on 127.0.0.1 and shows or keeps hiding the badge.
namespace
{
// Runs the message loop until every check of jobs has ended and its posted result has
// been handled (a result is posted before its check stops counting). False on time-out.
bool waitForChecks (const UpdateCheckJobs& jobs, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto running = jobs.getNumRunning();

        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (running == 0)
            return true;

        if ((int) (end - juce::Time::getMillisecondCounter()) <= 0)
            return false;

        juce::Thread::sleep (2);
    }
}

std::string manifestWith (const std::string& key, const std::string& version)
{
    return R"({"products": {")" + key + R"(": {"latest_version": ")" + version + R"("}}})";
}

class UpdateCheckEditor : public ::testing::Test
{
protected:
    static constexpr int checkLimitMs = 1500;

    void SetUp() override
    {
        UpdateCheckJobs::Settings settings;
        settings.manifest = juce::URL (server.getBaseAddress() + "/products.json");
        settings.allowLoopbackHttp = true;
        settings.checkLimitMs = checkLimitMs;
        jobs = std::make_unique<UpdateCheckJobs> (settings);
    }

    // An editor as the plug-in opens one, with its checks asking the loopback server.
    std::unique_ptr<juce::AudioProcessorEditor> openEditor()
    {
        return std::make_unique<QuillaroAudioProcessorEditor> (
            processor, [this] (UpdateCheckJobs::ResultCallback onResult) { jobs->startCheck (std::move (onResult)); });
    }

    bool waitForLaunchedChecks (int timeoutMs) { return waitForChecks (*jobs, timeoutMs); }

    // Opens an editor, lets its check finish and reports whether the badge shows.
    bool badgeShownAfterCheck()
    {
        auto editor = openEditor();
        EXPECT_FALSE (editor_test::badge (*editor).isVisible()) << "the badge starts hidden";
        EXPECT_TRUE (waitForLaunchedChecks (5000));
        return editor_test::badge (*editor).isVisible();
    }

    LoopbackHttpServer server;
    QuillaroAudioProcessor processor;
    std::unique_ptr<UpdateCheckJobs> jobs; // ends its checks before the server goes
};
} // namespace

TEST_F (UpdateCheckEditor, ShowsTheBadgeOnlyForANewerPublishedVersion)
{
    using Reply = LoopbackHttpServer::Reply;

    const struct
    {
        const char* what;
        Reply reply;
        bool shown;
    } cases[] = {
        { "newer", { 200, manifestWith ("quillaro", "1.0.1") }, true },
        { "pre-release of 1.0.0", { 200, manifestWith ("quillaro", "1.0.0-rc1") }, true },
        { "upper-case key", { 200, manifestWith ("Quillaro", " 1.2 ") }, true },
        { "equal", { 200, manifestWith ("quillaro", "1.0.0") }, false },
        { "equal, shorter", { 200, manifestWith ("quillaro", "1.0") }, false },
        { "older", { 200, manifestWith ("quillaro", "0.9") }, false },
        { "matched by name", { 200, R"({"products": {"x": {"name": "Quillaro", "latest_version": "2.0"}}})" }, true },
        { "name in lower case", { 200, R"({"products": {"x": {"name": "quillaro", "latest_version": "2.0"}}})" }, false },
        { "404 with a manifest", { 404, manifestWith ("quillaro", "2.0") }, false },
        { "not JSON", { 200, "<html><body>Maintenance</body></html>" }, false },
        { "four redirects", { 302, "", "/hop1" }, true },
        { "five redirects", { 302, "", "/hop0" }, false },
    };

    for (int i = 0; i < 4; ++i)
        server.setReply ("/hop" + std::to_string (i), { 302, "", "/hop" + std::to_string (i + 1) });

    server.setReply ("/hop4", { 200, manifestWith ("quillaro", "2.0") });

    for (const auto& c : cases)
    {
        server.setReply ("/products.json", c.reply);
        EXPECT_EQ (badgeShownAfterCheck(), c.shown) << c.what;
    }
}

TEST_F (UpdateCheckEditor, ASilentServerEndsTheCheckInBoundedTimeWithoutTheBadge)
{
    server.setReply ("/products.json", LoopbackHttpServer::Reply().in (LoopbackHttpServer::Reply::Mode::silent));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (badgeShownAfterCheck());
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) checkLimitMs + 2500);
}

TEST_F (UpdateCheckEditor, ClosingTheEditorBeforeTheAnswerDropsIt)
{
    server.setReply ("/products.json", LoopbackHttpServer::Reply (200, manifestWith ("quillaro", "2.0")).after (400));

    openEditor().reset();
    ASSERT_TRUE (server.waitForRequests (1, 3000));

    // A new window checks again; the first window's late "newer" must not reach it.
    server.setReply ("/products.json", { 200, manifestWith ("quillaro", "1.0.0") });
    auto reopened = openEditor();

    EXPECT_TRUE (waitForLaunchedChecks (5000));
    EXPECT_EQ (server.getRequests().size(), 2u);
    EXPECT_FALSE (editor_test::badge (*reopened).isVisible());
}

TEST_F (UpdateCheckEditor, TheBadgeSitsOnTheTitlesCornerAndPassesClicksToIt)
{
    server.setReply ("/products.json", { 200, manifestWith ("quillaro", "1.0.1") });

    auto editor = openEditor();
    ASSERT_TRUE (waitForLaunchedChecks (5000));

    auto& badge = editor_test::badge (*editor);
    auto& title = editor_test::titleLink (*editor);
    ASSERT_TRUE (badge.isVisible());

    // As a host shows it; hit-testing only finds visible components.
    editor->setVisible (true);

    for (const auto& [width, height, side] : { std::tuple { 860, 440, 10 }, std::tuple { 640, 360, 8 } })
    {
        editor->setSize (width, height);

        EXPECT_EQ (badge.getBounds(), juce::Rectangle<int> (title.getRight() - side, title.getBottom() - side, side, side))
            << width << " x " << height;

        // A click on the dot lands on the title link underneath.
        EXPECT_EQ (editor->getComponentAt (badge.getBounds().getCentre()), &title);
    }
}
