// Second- and third-generation models written field by field load with the box, frames,
// commands and skin slots they hold; files whose counts, offsets or indices point outside
// themselves are refused with a recoverable error; ".skin" files are listed and read.
#include "render/gl_md3.h"

#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/fuzz/seed_models.h"
#include "tests/render/model_fixture.h"
#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Builds model files in memory, writes them to the fixture's game directory and loads them by name
// through Mod_FindOrLoad. Good files are then checked through the block Mod_Extradata returns,
// while damaged ones must raise HostAbort. ModelFixture empties the model table before each test,
// so a name such as progs/k2.md2 can serve in more than one. The remaining tests cover the frame
// blend, whose result depends on earlier calls, the search for skin files, and the skin text
// parser, which needs no fixture.
class Md3Load : public ModelFixture {
protected:
    ModelRecord* Load(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(WriteGameFile(name, bytes));
        return Mod_FindOrLoad(name.c_str(), 0);
    }
};

TEST_F(Md3Load, ASecondGenerationModelLoadsWithItsOwnBox)
{
    // A model far below the origin first: the next one's box must not inherit from it.
    K2Spec low;
    low.translate = -500;
    Load("progs/low.md2", Seed_WriteK2(low));

    K2Spec spec;
    spec.numskins = 0;  // loads untextured
    ModelRecord* m = Load("progs/k2.md2", Seed_WriteK2(spec));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelAlias);
    EXPECT_EQ(m->generation, 2);
    EXPECT_EQ(m->numframes, 2);
    // Bytes 0..(1 + 2 + 2) on the axes, x 2 + 10.
    EXPECT_EQ(m->mins.x, 10);
    // A byte here is frame + axis + vertex: the lowest on z is 0 + 2 + 0, giving 2 x 2 + 10 = 14,
    // and the highest is 5, giving 20.
    EXPECT_EQ(m->mins.z, 14);
    EXPECT_EQ(m->maxs.x, 2 * (1 + 0 + 2) + 10);
    EXPECT_EQ(m->maxs.z, 2 * (1 + 2 + 2) + 10);

    K2Header* h = static_cast<K2Header*>(Mod_Extradata(m));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numframes, 2);
    EXPECT_STREQ(K2_Frame(h, 1)->name, "frame1");
    EXPECT_EQ(K2_FrameVerts(K2_Frame(h, 1))[2].v[2], 1 + 2 + 2);
    int32_t* cmds = K2_Commands(h);
    // The vertex count comes first, then three values per vertex with its number last, so the
    // third number sits at 1 + 2 x 3 + 2 = 9 and the closing 0 at 1 + 3 x 3 = 10.
    EXPECT_EQ(cmds[0], 3);
    EXPECT_EQ(cmds[3 * 3], 2);  // the third vertex's number
    EXPECT_EQ(cmds[10], 0);
}

TEST_F(Md3Load, BrokenSecondGenerationModelsAreRefused)
{
    using SpecChange = std::function<void(K2Spec&)>;
    using ByteChange = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        SpecChange spec;
        // Edits the finished file. Byte 16 starts the frame size, where 20 is less than the 40
        // bytes that precede a frame's vertices; bytes 52 and 53 are the low half of the triangle
        // offset.
        ByteChange bytes;
    } cases[] = {
        {"wrong version", [](K2Spec& s) { s.version = 7; }, nullptr},
        {"33 skins", [](K2Spec& s) { s.numskins = 33; }, nullptr},
        {"no frames", [](K2Spec& s) { s.numframes = 0; }, nullptr},
        {"triangle vertex", [](K2Spec& s) { s.tri_vertex = 3; }, nullptr},
        {"command vertex", [](K2Spec& s) { s.cmd_vertex = 99; }, nullptr},
        {"commands never end", [](K2Spec& s) { s.end_commands = false; }, nullptr},
        {"end past the file", nullptr, [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); }},
        {"frame size too small", nullptr, [](std::vector<uint8_t>& b) { b[16] = 20; }},
        {"section offset at 0", nullptr, [](std::vector<uint8_t>& b) { b[52] = b[53] = 0; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        K2Spec spec;
        if (c.spec)
            c.spec(spec);
        std::vector<uint8_t> bytes = Seed_WriteK2(spec);
        if (c.bytes)
            c.bytes(bytes);
        // A name of its own keeps each case clear of the records that earlier cases left in the
        // model table.
        std::string name = "progs/bad" + std::to_string(n++) + ".md2";
        ASSERT_TRUE(WriteGameFile(name, bytes));
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort) << c.what;
    }
}

TEST_F(Md3Load, TheFrameBlendRisesTenFramesASecond)
{
    K2Spec spec;
    ModelRecord* m = Load("progs/k2.md2", Seed_WriteK2(spec));
    // No entity lives at this address: it only tells one entity from another, so the blend must
    // not read through it.
    RenderEntity* ent = reinterpret_cast<RenderEntity*>(0x4000);
    int previous = -1, current = -1;
    EXPECT_EQ(R_K2FrameBlend(ent, m, 4, 1.0, &previous, &current), 0);
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.0, &previous, &current), 0, 1e-5);
    EXPECT_EQ(previous, 4);
    EXPECT_EQ(current, 5);
    // The change to frame 5 was seen at 2.0, so 0.05 s later the blend is 0.05 x 10 = 0.5; at 2.5
    // it would be 5 and is held at 1.
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.05, &previous, &current), 0.5, 1e-4);
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.5, &previous, &current), 1, 1e-5);
}

TEST_F(Md3Load, AThirdGenerationModelLoadsWithASlotPerSkinFile)
{
    for (const char* name : {"progs/robot_red.skin", "progs/robot_default.skin", "progs/robot_blue.skin"})
        ASSERT_TRUE(WriteGameFile(name, {'t', 'o', 'r', 's', 'o', ',', 'x', '\r', '\n'}));
    ModelRecord* m = Load("progs/robot.md3", Seed_WriteK3({{"torso"}, {"legs", 0, 2}}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelTagged);
    EXPECT_EQ(m->mins.x, -1);
    EXPECT_EQ(m->maxs.z, 6);
    K3Header* h = static_cast<K3Header*>(Mod_Extradata(m));
    ASSERT_EQ(h->numsurfaces, 2);
    K3Surface* legs = K3_Surface(h, 1);
    EXPECT_STREQ(legs->name, "legs");
    // One slot per skin file, three in all, for both surfaces, although the files name only torso.
    EXPECT_EQ(K3_Surface(h, 0)->numshaders, 3);
    EXPECT_EQ(legs->numshaders, 3);
    // Positions in 1/64 units, frame after frame.
    const float* xyz = K3_SurfaceData<float>(legs, legs->ofs_xyz);
    EXPECT_FLOAT_EQ(xyz[0], 1);
    EXPECT_FLOAT_EQ(xyz[1], -0.5f);
    // Three vertices fill 3 x 3 floats per frame, so index 9 is the second frame's first x, and 9
    // + 2 x 3 + 2 = 17 is its third vertex's z.
    EXPECT_FLOAT_EQ(xyz[3 * 3 + 0], 2);
    EXPECT_FLOAT_EQ(xyz[3 * 3 + 2 * 3 + 2], 4);
}

TEST_F(Md3Load, BrokenThirdGenerationModelsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<K3Surf> surfaces;
        int cut;  // bytes taken off the end
    } cases[] = {
        {"two shaders", {{"torso", 2}}, 0},
        {"triangle vertex", {{"torso", 1, 1, 3}}, 0},
        {"surface past the file", {{"torso"}}, 10},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Seed_WriteK3(c.surfaces);
        // Cut after writing, so the offsets inside still describe the full length and point past
        // the new end.
        bytes.resize(bytes.size() - size_t(c.cut));
        std::string name = "progs/bad" + std::to_string(n++) + ".md3";
        ASSERT_TRUE(WriteGameFile(name, bytes));
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort) << c.what;
    }
}

TEST_F(Md3Load, SkinFilesAreListedBesideTheModel)
{
    for (const char* name : {"progs/robot_default.skin", "progs/robot_red.skin", "progs/robot.md3",
                             "progs/other.skin"})
        ASSERT_TRUE(WriteGameFile(name, {'x'}));
    char* names[16];
    int count = Mod_FindSkinFiles("progs/robot*.skin", names, 16, 0);
    std::vector<std::string> found(names, names + count);
    for (int i = 0; i < count; i++)
        Z_Free(names[i]);
    EXPECT_EQ(found, (std::vector<std::string>{"progs/robot_default.skin", "progs/robot_red.skin"}));
    // Two files match but the array has room for one: the result counts the names stored, so only
    // names[0] is the caller's to free.
    EXPECT_EQ(Mod_FindSkinFiles("progs/robot*.skin", names, 1, 0), 1);
    Z_Free(names[0]);
}

// The parser drops whatever stands before the line end: the carriage return of a "\r\n" line, but
// the last letter of the path when the line ends in "\n" alone or at the end of the text. Lines
// without a comma are passed over, while an empty surface name is still reported.
TEST(Md3SkinText, EachLineLosesTheCharacterBeforeItsEnd)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"torso,textures/red.tga\r\nlegs,textures/blue.tga\r\n",
         {"torso=textures/red.tga", "legs=textures/blue.tga"}},
        {"torso,textures/red.tga\n", {"torso=textures/red.tg"}},
        {"head,h.tga", {"head=h.tg"}},
        {"nocomma\r\n\r\n\n,x\r\n", {"=x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        Mod_ParseSkinText(c.text.data(), int(c.text.size()),
                          [](const char* surface, const char* path, void* out) {
                              static_cast<std::vector<std::string>*>(out)->push_back(std::string(surface) + "=" + path);
                          },
                          &lines);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

}  // namespace
