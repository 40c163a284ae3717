#include "update/UpdateCheckJobs.h"

#include <gtest/gtest.h>

// Every editor a test opens starts an update check. Unless a test points the checks
// at its own loopback server, they must not reach the maker's site: an address that
// no check may ask makes each one end at once with "not newer".
namespace
{
class OfflineUpdateChecks : public ::testing::Environment
{
public:
    void SetUp() override
    {
        UpdateCheckJobs::Settings offline;
        offline.manifest = juce::URL();
        UpdateCheckJobs::useSettingsForLaunches (&offline);
    }
};

[[maybe_unused]] auto* const offlineUpdateChecks = ::testing::AddGlobalTestEnvironment (new OfflineUpdateChecks);
} // namespace
