// Content for scripted and overlaid world surfaces (see surface_fx.h). The overlay images sit
// around mid-grey, because the detail pass doubles the product of image and wall: mid-grey
// keeps the wall's brightness and the grain around it carves and raises it.
#include "tools/kit/surface_fx.h"

#include "tools/kit/image.h"
#include "tools/kit/palette.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The scrolling panel: pointed bands on dark teal, moving the way the script scrolls them.
const char* const kTextureScripts =
    "// Texture scripts of the sample game.\n"
    "scrollpanel\n"
    "{\n"
    "\tmap textures/scrollpanel\n"
    "\tscroll 0.25 0\n"
    "\tset envmap 1\n"
    "}\n"
    "tintpanel\n"
    "{\n"
    "\tdetail textures/tintmask 2\n"
    "}\n";

// A small deterministic generator for the images' grain.
struct Grain {
    uint32_t state;
    int Next(int range)
    {
        state = state * 1664525u + 1013904223u;
        return int((state >> 16) % uint32_t(range));
    }
};

void SetPixel(KitImage& image, int x, int y, int r, int g, int b, int a = 255)
{
    uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b), p[3] = uint8_t(a);
}

KitImage ScrollPanelImage()
{
    KitImage image = Kit_SolidImage(64, 64, 20, 70, 80);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Chevrons: bands along x bent into a point at the middle row.
            const int band = (x + std::abs(y - 32) / 2) % 16;
            if (band < 5)
                SetPixel(image, x, y, 250, 220, 60);
        }
    }
    return image;
}

// Mid-grey with alpha stripes: where the alpha is 0 the tint's blue shows.
KitImage TintMaskImage()
{
    KitImage image = Kit_SolidImage(32, 32, 128, 128, 128);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            if ((x / 4) % 2)
                SetPixel(image, x, y, 128, 128, 128, 0);
    return image;
}

// Grey blotches around mid-grey in palette colours (the grey ramp steps by 17): a coarse
// noise of 16-pixel cells, blended between cell corners, with a little grain on top.
KitPicture DetailPicture()
{
    constexpr int SIDE = 128, CELL = 16, CELLS = SIDE / CELL;
    Grain grain{7};
    int corner[CELLS][CELLS];
    for (auto& row : corner)
        for (int& c : row)
            c = grain.Next(9) - 4;  // -4 .. 4 shades from the middle
    KitPicture pic = Kit_SolidPicture(SIDE, SIDE, 0);
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x++) {
            const int cx = x / CELL, cy = y / CELL;
            const float fx = float(x % CELL) / CELL, fy = float(y % CELL) / CELL;
            // The noise wraps, so the image tiles without seams.
            const float top = corner[cy][cx] * (1 - fx) + corner[cy][(cx + 1) % CELLS] * fx;
            const float bottom = corner[(cy + 1) % CELLS][cx] * (1 - fx) + corner[(cy + 1) % CELLS][(cx + 1) % CELLS] * fx;
            const int shade = 8 + int(std::lround(top * (1 - fy) + bottom * fy)) + grain.Next(2);
            pic.pixels[size_t(y) * SIDE + size_t(x)] = uint8_t(Kit_RampColour(KIT_RAMP_GREY, shade));
        }
    }
    return pic;
}

// Soft bright bands, the light that water throws on the ground.
KitImage GeoDetailImage()
{
    KitImage image = Kit_SolidImage(128, 128, 128, 128, 128);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            const double u = std::sin(x * 0.098 + 2 * std::sin(y * 0.049)) * std::sin(y * 0.098 + 2 * std::sin(x * 0.049));
            const int v = 118 + int(50 * u * u);
            SetPixel(image, x, y, v, v + 6, v + 12);
        }
    }
    return image;
}

// One blade's skin corners and triangles (its four vertices come in every pose): a strip of
// the skin from the base (5 texels) to the tip (3).
void AddBlade(KitAliasModel& m, int skin_column)
{
    const int first = int(m.texcoords.size());
    m.texcoords.push_back({0, skin_column, 15});
    m.texcoords.push_back({0, skin_column + 4, 15});
    m.texcoords.push_back({0, skin_column + 4, 0});
    m.texcoords.push_back({0, skin_column, 0});
    // Both windings, so the blade shows from either side.
    const int quad[4] = {first, first + 1, first + 2, first + 3};
    m.triangles.push_back({1, {quad[0], quad[1], quad[2]}});
    m.triangles.push_back({1, {quad[0], quad[2], quad[3]}});
    m.triangles.push_back({1, {quad[0], quad[2], quad[1]}});
    m.triangles.push_back({1, {quad[0], quad[3], quad[2]}});
}

}  // namespace

KitAliasModel Kit_GrassAliasModel()
{
    KitAliasModel m;
    m.skin_width = 16;
    m.skin_height = 16;
    KitPicture skin = Kit_SolidPicture(16, 16, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            skin.pixels[size_t(y) * 16 + size_t(x)] = uint8_t(Kit_RampColour(KIT_RAMP_MOSS, 15 - y * 10 / 16 - (x & 1)));
    m.skins.push_back(KitAliasSkin{false, {skin}, {}});

    const float angles[3] = {0.0f, 2.1f, 4.2f};
    for (int b = 0; b < 3; b++)
        AddBlade(m, b * 5);
    const float sway[4] = {0, 1.5f, 0, -1.5f};
    for (int f = 0; f < 4; f++) {
        KitAliasPose pose;
        pose.name = "sway" + std::to_string(f);
        for (int b = 0; b < 3; b++) {
            const float c = std::cos(angles[b]), s = std::sin(angles[b]);
            const float lean = 6 + sway[f];  // the tips lean out from the clump's middle
            // base left, base right, tip right, tip left, across the blade's own direction
            pose.vertices.push_back({-4 * s, 4 * c, 0});
            pose.vertices.push_back({4 * s, -4 * c, 0});
            pose.vertices.push_back({c * lean + 1.5f * s, s * lean - 1.5f * c, 22});
            pose.vertices.push_back({c * lean - 1.5f * s, s * lean + 1.5f * c, 22});
        }
        m.frames.push_back(KitAliasFrame{false, {pose}, {}});
    }
    m.eye_position = KitVec3{0, 0, 11};
    return m;
}

std::vector<KitPakMember> Kit_SurfaceFxFiles()
{
    std::vector<KitPakMember> files;
    files.push_back(Kit_PakText("scripts/textures.txt", kTextureScripts));
    files.push_back({"textures/scrollpanel.tga", Kit_MakeTga(ScrollPanelImage())});
    files.push_back({"textures/tintmask.tga", Kit_MakeTga(TintMaskImage())});
    files.push_back({"textures/brasmund_detail.pcx", Kit_MakePcx(DetailPicture())});
    files.push_back({"textures/brasmund_geodetail.tga", Kit_MakeTga(GeoDetailImage())});
    files.push_back({"textures/grass.mdl", Kit_MakeAliasModel(Kit_GrassAliasModel())});
    return files;
}

void Kit_AddSampleSurfaceFx(MapDescription& map, int grass_x, int grass_y, int tiles)
{
    // Thin panels standing 4 units out of the wall, right and left of the doorway.
    map.boxes.push_back(MapC_Box(-4, -112, 24, 0, -48, 120, KIT_SCROLL_PANEL_TEXTURE));
    map.boxes.push_back(MapC_Box(-4, 48, 40, 0, 112, 120, KIT_TINT_PANEL_TEXTURE));
    // Separate tiles, so that their top faces have corners all over the patch.
    for (int i = 0; i < tiles; i++)
        for (int j = 0; j < tiles; j++)
            map.boxes.push_back(MapC_Box(grass_x + 40 * i, grass_y + 40 * j, 0, grass_x + 40 * (i + 1),
                                         grass_y + 40 * (j + 1), 2, KIT_GRASS_TILE_TEXTURE));
}
