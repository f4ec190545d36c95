// Second- and third-generation models written field by field load with the box, frames,
// commands and skin slots they hold; files whose counts, offsets or indices point outside
// themselves are refused with a recoverable error; ".skin" files are listed and read.
#include "render/gl_md3.h"

#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/render/model_fixture.h"
#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A YVP2 model: one triangle of three vertices, one strip command, frames whose vertices are
// byte b of axis k = frame + k, scaled by 2 and moved by translate.
struct K2Spec {
    int version = 8;
    int numskins = 1;
    int numframes = 2;
    float translate = 10;
    int tri_vertex = 2;
    int cmd_vertex = 2;
    bool end_commands = true;
};

std::vector<uint8_t> MakeK2(const K2Spec& spec)
{
    const int numverts = 3, numst = 3, numtris = 1;
    const int framesize = 40 + 4 * numverts;
    const int numglcmds = 1 + 3 * 3 + (spec.end_commands ? 1 : 0);
    KitWriter w;
    int ofs_skins = 68;
    int ofs_st = ofs_skins + 64 * spec.numskins;
    int ofs_tris = ofs_st + 4 * numst;
    int ofs_frames = ofs_tris + 12 * numtris;
    int ofs_glcmds = ofs_frames + framesize * spec.numframes;
    int ofs_end = ofs_glcmds + 4 * numglcmds;
    w.raw("YVP2", 4);
    for (int v : {spec.version, 8, 8, framesize, spec.numskins, numverts, numst, numtris, numglcmds,
                  spec.numframes, ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds, ofs_end})
        w.i32(v);
    for (int i = 0; i < spec.numskins; i++)
        w.str("skins/k2_" + std::to_string(i), 64);
    for (int i = 0; i < numst; i++) {
        w.i16(int16_t(i));
        w.i16(int16_t(i));
    }
    w.u16(0);
    w.u16(1);
    w.u16(uint16_t(spec.tri_vertex));
    w.u16(0);
    w.u16(1);
    w.u16(2);
    for (int f = 0; f < spec.numframes; f++) {
        for (int k = 0; k < 3; k++)
            w.f32(2);
        for (int k = 0; k < 3; k++)
            w.f32(spec.translate);
        w.str("frame" + std::to_string(f), 16);
        for (int v = 0; v < numverts; v++) {
            for (int k = 0; k < 3; k++)
                w.u8(uint8_t(f + k + v));
            w.u8(0);
        }
    }
    w.i32(3);
    for (int v = 0; v < 3; v++) {
        w.f32(0.25f * v);
        w.f32(0.5f);
        w.i32(v == 2 ? spec.cmd_vertex : v);
    }
    if (spec.end_commands)
        w.i32(0);
    return w.bytes;
}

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
    Load("progs/low.md2", MakeK2(low));

    K2Spec spec;
    spec.numskins = 0;  // loads untextured
    ModelRecord* m = Load("progs/k2.md2", MakeK2(spec));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelAlias);
    EXPECT_EQ(m->generation, 2);
    EXPECT_EQ(m->numframes, 2);
    // Bytes 0..(1 + 2 + 2) on the axes, x 2 + 10.
    EXPECT_EQ(m->mins.x, 10);
    EXPECT_EQ(m->mins.z, 14);
    EXPECT_EQ(m->maxs.x, 2 * (1 + 0 + 2) + 10);
    EXPECT_EQ(m->maxs.z, 2 * (1 + 2 + 2) + 10);

    K2Header* h = static_cast<K2Header*>(Mod_Extradata(m));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numframes, 2);
    EXPECT_STREQ(K2_Frame(h, 1)->name, "frame1");
    EXPECT_EQ(K2_FrameVerts(K2_Frame(h, 1))[2].v[2], 1 + 2 + 2);
    int32_t* cmds = K2_Commands(h);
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
        std::vector<uint8_t> bytes = MakeK2(spec);
        if (c.bytes)
            c.bytes(bytes);
        std::string name = "progs/bad" + std::to_string(n++) + ".md2";
        ASSERT_TRUE(WriteGameFile(name, bytes));
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort) << c.what;
    }
}

TEST_F(Md3Load, TheFrameBlendRisesTenFramesASecond)
{
    K2Spec spec;
    ModelRecord* m = Load("progs/k2.md2", MakeK2(spec));
    RenderEntity* ent = reinterpret_cast<RenderEntity*>(0x4000);
    int previous = -1, current = -1;
    EXPECT_EQ(R_K2FrameBlend(ent, m, 4, 1.0, &previous, &current), 0);
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.0, &previous, &current), 0, 1e-5);
    EXPECT_EQ(previous, 4);
    EXPECT_EQ(current, 5);
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.05, &previous, &current), 0.5, 1e-4);
    EXPECT_NEAR(R_K2FrameBlend(ent, m, 5, 2.5, &previous, &current), 1, 1e-5);
}

// A YVP3 model: one frame record and the given surfaces, each a triangle of three vertices
// over `frames` frames with `shaders` shader records.
struct K3Surf {
    std::string name;
    int shaders = 1;
    int frames = 1;
    int tri_vertex = 2;
};

std::vector<uint8_t> MakeK3(const std::vector<K3Surf>& surfs)
{
    KitWriter w;
    w.raw("YVP3", 4);
    w.i32(15);
    w.str("model", 64);
    w.i32(0);
    w.i32(1);
    w.i32(0);
    w.i32(int32_t(surfs.size()));
    w.i32(0);
    w.i32(108);                 // frames
    w.i32(108 + 56);            // tags
    w.i32(108 + 56);            // surfaces
    size_t end_at = w.size();
    w.i32(0);
    for (float v : {-1.f, -2.f, -3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 0.f, 7.f})
        w.f32(v);
    w.str("f0", 16);
    for (const K3Surf& s : surfs) {
        size_t start = w.size();
        int ofs_tris = 108, ofs_shaders = ofs_tris + 12, ofs_st = ofs_shaders + 68 * s.shaders;
        int ofs_xyz = ofs_st + 8 * 3, ofs_end = ofs_xyz + 8 * 3 * s.frames;
        w.raw("YVP3", 4);
        w.str(s.name, 64);
        for (int v : {0, s.frames, s.shaders, 3, 1, ofs_tris, ofs_shaders, ofs_st, ofs_xyz, ofs_end})
            w.i32(v);
        w.i32(0);
        w.i32(1);
        w.i32(s.tri_vertex);
        for (int i = 0; i < s.shaders; i++) {
            w.str("models/" + s.name + ".tga", 64);
            w.i32(i);
        }
        for (int i = 0; i < 6; i++)
            w.f32(0.5f);
        for (int f = 0; f < s.frames; f++) {
            for (int v = 0; v < 3; v++) {
                w.i16(int16_t(64 * (f + 1)));
                w.i16(int16_t(-32));
                w.i16(int16_t(v * 128));
                w.u16(0);
            }
        }
        (void)start;
    }
    w.patch_i32(end_at, int32_t(w.size()));
    return w.bytes;
}

TEST_F(Md3Load, AThirdGenerationModelLoadsWithASlotPerSkinFile)
{
    for (const char* name : {"progs/robot_red.skin", "progs/robot_default.skin", "progs/robot_blue.skin"})
        ASSERT_TRUE(WriteGameFile(name, {'t', 'o', 'r', 's', 'o', ',', 'x', '\r', '\n'}));
    ModelRecord* m = Load("progs/robot.md3", MakeK3({{"torso"}, {"legs", 0, 2}}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelTagged);
    EXPECT_EQ(m->mins.x, -1);
    EXPECT_EQ(m->maxs.z, 6);
    K3Header* h = static_cast<K3Header*>(Mod_Extradata(m));
    ASSERT_EQ(h->numsurfaces, 2);
    K3Surface* legs = K3_Surface(h, 1);
    EXPECT_STREQ(legs->name, "legs");
    EXPECT_EQ(K3_Surface(h, 0)->numshaders, 3);
    EXPECT_EQ(legs->numshaders, 3);
    // Positions in 1/64 units, frame after frame.
    const float* xyz = K3_SurfaceData<float>(legs, legs->ofs_xyz);
    EXPECT_FLOAT_EQ(xyz[0], 1);
    EXPECT_FLOAT_EQ(xyz[1], -0.5f);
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
        std::vector<uint8_t> bytes = MakeK3(c.surfaces);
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
    EXPECT_EQ(Mod_FindSkinFiles("progs/robot*.skin", names, 1, 0), 1);
    Z_Free(names[0]);
}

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
