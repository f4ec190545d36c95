// The kit's standard 2-D content: every fixed-name file the client loads is there and well formed.
#include "tools/kit/content.h"

#include "tools/kit/bytes.h"

#include <set>

#include <gtest/gtest.h>

// Builds the client's file list once and checks it in two passes. The first walks the members,
// testing name length, repeats and the header that goes with the file's ending, and gathers the
// names in a set. The second looks up required names in that set, so it must come after.
TEST(KitContent, HoldsTheFixedNameFilesWithConsistentPictures)
{
    const std::vector<KitPakMember> files = Kit_StandardClientFiles();
    std::set<std::string> paths;
    for (const KitPakMember& f : files) {
        SCOPED_TRACE(f.name);
        // Strictly shorter than the field, which leaves room for a terminating zero.
        EXPECT_LT(f.name.size(), size_t(KIT_PAK_NAME_SIZE));
        EXPECT_TRUE(paths.insert(f.name).second) << "twice";
        if (f.name.ends_with(".wav")) {
            EXPECT_EQ(std::string(f.data.begin(), f.data.begin() + 4), "RIFF");
        }
        if (f.name.ends_with(".lmp") && f.name != "gfx/palette.lmp" && f.name != "gfx/colormap.lmp") {
            KitReader r(f.data);
            const int32_t w = r.i32(), h = r.i32();
            EXPECT_GT(w, 0);
            EXPECT_GT(h, 0);
            // Two 4-byte sizes, then one byte per pixel. The palette and colormap are exempt
            // because they do not start with a width and height.
            EXPECT_EQ(f.data.size(), size_t(8 + w * h));
        }
    }
    const char* needed[] = {"gfx.wad", "gfx/palette.lmp", "gfx/colormap.lmp", "gfx/conback.lmp", "gfx/menuplyr.lmp",
                            "gfx/kplaque.lmp", "gfx/ttl_main.lmp", "gfx/mainmenu.lmp", "gfx/menudot6.lmp",
                            "gfx/box_mm2.lmp", "gfx/help5.lmp", "gfx/inter.lmp", "gfx/finale.lmp",
                            "gfx/mech/heav3.lmp", "gfx/mapshots/blankpic.tga", "textures/shiny.tga",
                            "sound/misc/menu1.wav", "sound/misc/talk.wav", "sound/weapons/lstart.wav",
                            "sound/ambience/wind2.wav", "sound/autofot2.wav", "progs/bolt.mdl", "progs/bolt3.mdl"};
    for (const char* name : needed)
        EXPECT_TRUE(paths.count(name)) << name;
}
