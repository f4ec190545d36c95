// "config.cfg": written at shutdown by a client only, and replaced only by a complete file.
#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

// A started client host whose game directory is dir.
void StartClientHost(const TempDir& dir)
{
    CoreSetup setup;
    setup.game_path = dir.path();
    setup.console = false;
    Core_Start(setup);
    // Set by hand once the core is up, because Host_SaveConfig writes nothing while this is 0.
    host_initialized = 1;
}

class HostConfig : public testing::Test {
protected:
    // Runs after a failed ASSERT too, so the next test can start the core again. The test's
    // TempDir is already gone by then.
    void TearDown() override { Core_Stop(); }
};

TEST_F(HostConfig, SavedConfigHoldsTheArchivedCvarsAndLeavesNoTemporaryFile)
{
    TempDir dir;
    StartClientHost(dir);
    // An existing file is needed to show that saving replaces the text and does not append to it.
    Test_WriteFile(dir.file("config.cfg"), "old text\n");
    Cvar_Set("max_fps", "125");
    Host_SaveConfig();
    const std::string saved = Test_ReadFile(dir.file("config.cfg"));
    EXPECT_NE(saved.find("max_fps \"125\"\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("old text"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("host_framerate"), std::string::npos) << "only archived cvars are saved";
    EXPECT_FALSE(std::filesystem::exists(dir.file("config.cfg.tmp")));
}

TEST_F(HostConfig, FailedWriteKeepsTheOldConfig)
{
    TempDir dir;
    StartClientHost(dir);
    const std::string old_config = "bind x \"quit\"\n";
    Test_WriteFile(dir.file("config.cfg"), old_config);

    // The new file cannot be created.
    std::filesystem::create_directory(dir.file("config.cfg.tmp"));
    // A directory now has the temporary file's name, so opening that name for writing fails.
    Host_SaveConfig();
    EXPECT_EQ(Test_ReadFile(dir.file("config.cfg")), old_config);
    std::filesystem::remove(dir.file("config.cfg.tmp"));

    // The disk fills up partway through the new text (a file-size limit stands in for it).
    rlimit saved_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // Going over the limit raises SIGXFSZ, which would end the test program. With it ignored, the
    // write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_limit;
    // Only the soft limit is lowered, so it can be raised again afterwards.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Host_SaveConfig();
    // The limit holds for the whole process, so it is lifted before anything else writes a file.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    EXPECT_EQ(Test_ReadFile(dir.file("config.cfg")), old_config);
    EXPECT_FALSE(std::filesystem::exists(dir.file("config.cfg.tmp")));
}

struct NoConfigCase {
    const char* name;
    int initialized;
    ClientConnState state;
};

TEST_F(HostConfig, NothingIsWrittenBeforeStartUpEndsOrOnADedicatedServer)
{
    // Each case has just one reason not to write: the first is no dedicated server, the second has
    // finished starting.
    const NoConfigCase cases[] = {
        {"before start-up completed", 0, CONN_DISCONNECTED},
        {"dedicated server", 1, CONN_DEDICATED},
    };
    TempDir dir;
    StartClientHost(dir);
    for (const NoConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        host_initialized = c.initialized;
        client_conn.state = c.state;
        Host_SaveConfig();
        EXPECT_FALSE(std::filesystem::exists(dir.file("config.cfg")));
    }
}

}  // namespace
