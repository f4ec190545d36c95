// The include-cycle check (tools/include_cycles.py), run on small fixture trees: a header
// belongs to the units that own it by name or define what it declares, a header of types
// alone links nobody, and --max fails the run when the largest cycle is larger.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

struct CheckRun {
    int status = -1;
    std::string out;
};

CheckRun RunCheck(const std::string& root, const std::string& extra = "")
{
    const std::string command = std::string("python3 ") + KELVO_SOURCE_DIR +
                                "/tools/include_cycles.py --root '" + root + "' " + extra + " 2>&1";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Tree(const TempDir& dir, const Files& files)
{
    for (const auto& [name, text] : files)
        Test_WriteFile(dir.file(name), text);
    return dir.path();
}

TEST(IncludeCycles, UnitsReachingEachOtherFormOneCycle)
{
    TempDir dir;
    // render/a.cpp reads client/b.h (owned by client/b.cpp), which reads render/a.h back; the
    // shared types header links nobody, so render/c.cpp stays out.
    const std::string root = Tree(dir, {
        {"render/a.h", "#pragma once\nvoid A_Draw();\n"},
        {"render/a.cpp", "#include \"render/a.h\"\n#include \"client/b.h\"\nvoid A_Draw() { B_Run(); }\n"},
        {"client/b.h", "#pragma once\nvoid B_Run();\n"},
        {"client/b.cpp", "#include \"client/b.h\"\n#include \"render/a.h\"\nvoid B_Run() { A_Draw(); }\n"},
        {"common/types.h", "#pragma once\nstruct Shared { int x; };\nconstexpr int LIMIT = 4;\n"},
        {"render/c.cpp", "#include \"common/types.h\"\n#include \"render/a.h\"\nint C_Value() { return LIMIT; }\n"},
        {"client/d.cpp", "#include \"common/types.h\"\nint D_Value() { return LIMIT; }\n"},
    });
    const CheckRun run = RunCheck(root);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("largest include cycle: 2 translation units across render, client"),
              std::string::npos) << run.out;
    EXPECT_NE(run.out.find("render/a.cpp"), std::string::npos);
    EXPECT_EQ(run.out.find("render/c.cpp"), std::string::npos) << run.out;
    EXPECT_EQ(RunCheck(root, "--max 1").status, 1);
    EXPECT_EQ(RunCheck(root, "--max 2").status, 0);
}

TEST(IncludeCycles, AHeaderDeclaringWhatAnotherUnitDefinesLinksToThatUnit)
{
    TempDir dir;
    // client/view.h's function is defined in client/view_draw.cpp, which includes the
    // renderer; the renderer calls the view through the header: a cycle through the definer.
    const std::string root = Tree(dir, {
        {"client/view.h", "#pragma once\nextern int view_frames;\nvoid View_Render();\n"},
        {"client/view_draw.cpp", "#include \"render/r.h\"\nint view_frames;\nvoid View_Render() { R_Frame(); }\n"},
        {"render/r.h", "#pragma once\nvoid R_Frame();\n"},
        {"render/r.cpp", "#include \"render/r.h\"\n#include \"client/view.h\"\nvoid R_Frame() { view_frames++; }\n"},
    });
    const CheckRun run = RunCheck(root);
    EXPECT_NE(run.out.find("largest include cycle: 2 translation units"), std::string::npos)
        << run.out;
    // Cut the renderer's include and the tree has no cycle.
    Test_WriteFile(dir.file("render/r.cpp"), "#include \"render/r.h\"\nvoid R_Frame() {}\n");
    EXPECT_NE(RunCheck(root).out.find("largest include cycle: 0 translation units"),
              std::string::npos);
}

} // namespace
