// The content kit's scripted and overlaid surfaces: the files sit at the names the renderer
// looks for, and the texture scripts read as the engine reads them and name only images that
// are there.
#include "tools/kit/surface_fx.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/gl_overlay.h"
#include "render/gl_rscript.h"

namespace {

TEST(SurfaceFxContent, FilesSitWhereTheRendererAndTheScriptsLook)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const KitPakMember& m : Kit_SurfaceFxFiles())
        files[m.name] = m.data;
    for (const char* name : {OVERLAY_DETAIL_TEXTURE, OVERLAY_GEODETAIL_TEXTURE, OVERLAY_GRASS_MODEL})
        EXPECT_FALSE(files[name].empty()) << name;

    const std::vector<uint8_t>& text = files["scripts/textures.txt"];
    ASSERT_FALSE(text.empty());
    RScript_ClearAll();
    RScript_ParseTextureScripts(reinterpret_cast<const char*>(text.data()), int(text.size()));
    const TextureScript& scroll = rscripts[1];
    EXPECT_STREQ(scroll.name, KIT_SCROLL_PANEL_TEXTURE);
    EXPECT_TRUE(scroll.flag_scroll);
    EXPECT_NE(scroll.scroll_s, 0);
    EXPECT_EQ(scroll.envmap, 1);
    EXPECT_FALSE(files[std::string(scroll.map_name) + ".tga"].empty()) << scroll.map_name;
    const TextureScript& tint = rscripts[2];
    EXPECT_STREQ(tint.name, KIT_TINT_PANEL_TEXTURE);
    EXPECT_TRUE(tint.flag_detail);
    EXPECT_FALSE(files[std::string(tint.detail_name) + ".tga"].empty()) << tint.detail_name;
    RScript_ClearAll();
}

}  // namespace
