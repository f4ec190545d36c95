// The entry of every test program: as the engine's own entry does, it installs the engine's
// hooks (the foundation's and the renderer's calls up, the local-client bridge, the sound's
// world) before anything runs, so a module under test reaches the layers above it as it does
// in the program; then it runs the tests.
#include "host/engine.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Host_InstallHooks();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
