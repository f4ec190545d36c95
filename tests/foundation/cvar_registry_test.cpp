// The whole cvar registry of a started client, held against a snapshot: every cvar's name,
// default text, flags and number in registry order, and the cvar lines of "config.cfg" that
// start-up leaves. Users' config files and scripts depend on these, so a change to any of them
// (a default, a lost archive flag, an order that moves lines of config.cfg) must be deliberate.
// After such a change, run the test with KELVO_WRITE_SNAPSHOT=1 to rewrite the snapshot and
// review its difference.
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "host/engine.h"
#include "tests/host_start.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MEMORY_SIZE = 64 << 20;
const std::string SNAPSHOT = std::string(KELVO_SOURCE_DIR) + "/tests/foundation/cvar_registry.txt";

// The host started as the entry point would for a windowed client on the sample game.
void StartClientHost(const TempDir& dir)
{
    ASSERT_TRUE(Test_MakeSampleGame(dir.path()));
    Test_StartHost(dir.path(),
                   {"-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-window", "-width", "320", "-height", "240"},
                   MEMORY_SIZE);
}

// Every registered cvar, newest first as the registry keeps them.
std::string RegistryListing()
{
    std::string listing;
    char line[4096];
    for (const ConsoleVar* var = Cvar_First(); var; var = var->next) {
        snprintf(line, sizeof line, "%c%c%c %s \"%s\" %.9g\n", var->archive ? '*' : ' ', var->server ? 'S' : ' ',
                 var->user_created ? 'U' : ' ', var->name, var->text, double(var->value));
        listing += line;
    }
    return listing;
}

std::string ConfigLines()
{
    std::vector<char> text(1 << 16);
    const int length = Cvar_FormatConfig(text.data(), int(text.size()));
    EXPECT_LT(length, int(text.size()));
    return std::string(text.data());
}

TEST(CvarRegistry, StartedClientMatchesTheSnapshot)
{
    TempDir dir;
    StartClientHost(dir);
    std::string actual = "# registry\n" + RegistryListing() + "# config.cfg\n" + ConfigLines();
    // The game folder lies in the test's own temporary folder.
    for (size_t at; (at = actual.find(dir.path())) != std::string::npos;)
        actual.replace(at, dir.path().size(), "DIR");
    if (const char* write = getenv("KELVO_WRITE_SNAPSHOT"); write && *write) {
        Test_WriteFile(SNAPSHOT, actual);
        GTEST_SKIP() << "snapshot written to " << SNAPSHOT;
    }
    const std::string expected = Test_ReadFile(SNAPSHOT);
    ASSERT_FALSE(expected.empty()) << "no snapshot at " << SNAPSHOT;
    EXPECT_EQ(actual, expected);
}

}  // namespace
