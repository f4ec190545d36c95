// The `gamedir` cvar of the built program as a dedicated server: registered before the search
// path is built, it holds the directory every file is written to from the first line on, with
// no complaint about a cvar that does not exist yet.
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GameDirProcess, TheCvarHoldsTheDirectoryTheFileSystemChose)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* last_directory;
    } cases[] = {
        {{"-dedicated", "-nolan"}, "/brasmund"},
        {{"-dedicated", "-nolan", "-game", "mymod"}, "/mymod"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::vector<uint8_t> wad = Kit_MakeWad({});
        Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));
        EngineProcess server;
        ASSERT_TRUE(server.Start(dir.path(), c.arguments));
        server.Write("gamedir\nquit\n");
        EXPECT_EQ(server.Finish(10.0), 0) << server.Output();
        const std::string& out = server.Output();
        SCOPED_TRACE(c.last_directory);
        EXPECT_EQ(out.find("gamedir not found"), std::string::npos) << out;
        const std::string shown = "\"gamedir\" is \"";
        const size_t at = out.find(shown);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string value = out.substr(at + shown.size(), out.find('"', at + shown.size()) - at - shown.size());
        EXPECT_EQ(value.front(), '/') << value;
        EXPECT_TRUE(value.ends_with(c.last_directory)) << value;
    }
}

}  // namespace
