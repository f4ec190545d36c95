// The built program starting as a client with the palette files of its game folder: a missing
// palette or colour map is fatal, and so is a palette of fewer than 256 colours, which the
// start-up would otherwise correct in place past the end of the file's bytes.
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/palette.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(HostPalette, MissingOrShortPaletteFilesAreFatal)
{
    const std::vector<uint8_t> palette = Kit_MakePaletteLump();
    ASSERT_EQ(palette.size(), 768u);
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> palette;
        bool colormap;
        const char* message;
    } cases[] = {
        {"no palette", std::nullopt, true, "Couldn't load gfx/palette.lmp"},
        {"one byte short", Kit_Truncated(palette, 767), true,
         "gfx/palette.lmp holds 767 bytes, not the 768 of 256 colours"},
        {"empty palette", std::vector<uint8_t>{}, true,
         "gfx/palette.lmp holds 0 bytes, not the 768 of 256 colours"},
        // A whole palette passes; the start-up then stops at the missing colour map.
        {"whole palette, no colour map", palette, false, "Couldn't load gfx/colormap.lmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> wad = Kit_MakeWad({});
        Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));
        if (c.palette)
            Test_WriteFile(dir.file("yv1/gfx/palette.lmp"), std::string(c.palette->begin(), c.palette->end()));
        if (c.colormap) {
            const std::vector<uint8_t> colormap = Kit_MakeColormapLump();
            Test_WriteFile(dir.file("yv1/gfx/colormap.lmp"), std::string(colormap.begin(), colormap.end()));
        }
        EngineProcess client;
        ASSERT_TRUE(client.Start(dir.path(), {"-nolan", "-nosound"}));
        EXPECT_EQ(client.Finish(20.0), 1) << client.Output();
        EXPECT_NE(client.Output().find(std::string("Kelvo Error: ") + c.message + "\n"), std::string::npos)
            << client.Output();
    }
}

}  // namespace
