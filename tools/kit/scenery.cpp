// Scenery for the content kit: terrains, the beacon sprite and map shots. Every picture is
// painted here from smooth functions and a fixed hash, so the files are the same on every run.
#include "tools/kit/scenery.h"

#include "tools/kit/image.h"
#include "tools/kit/palette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318531f;

// A repeatable pseudo-random value 0..1 of a pixel position.
float Hash(int x, int y, uint32_t seed)
{
    // Unsigned arithmetic wraps on overflow, so the result is the same everywhere. The seed gives
    // each picture its own pattern: the terrain uses 7 and the detail texture 11.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 16 bits divided by 65535 make both 0 and 1 possible results.
    return float(h & 0xffff) / 65535.0f;
}

// The clamp has to come before the cast, since converting a float outside the byte's range is
// undefined. Fractions are cut off, not rounded: 254.9 becomes 254.
uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

// Nothing checks the position, so callers must keep x and y inside the image. Pixels are four
// bytes each, row by row from y = 0.
void SetPixel(KitImage& image, int x, int y, float r, float g, float b, float a = 255)
{
    uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    p[0] = ToByte(r), p[1] = ToByte(g), p[2] = ToByte(b), p[3] = ToByte(a);
}

// Every byte starts at 0, so a pixel that is never painted stays fully transparent.
KitImage BlankImage(int width, int height)
{
    KitImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    return image;
}

}  // namespace

// --- Terrain -------------------------------------------------------------------------------------

std::vector<uint8_t> Kit_MakeHeightmap(const std::function<uint8_t(int x, int y)>& height)
{
    std::vector<uint8_t> bytes(KIT_HEIGHTMAP_BYTES);
    // x is the outer index: the height at (2, 3) lands in byte 2 * 514 + 3 = 1031.
    for (int x = 0; x < KIT_HEIGHTMAP_SIDE; ++x)
        for (int y = 0; y < KIT_HEIGHTMAP_SIDE; ++y)
            bytes[size_t(x) * KIT_HEIGHTMAP_SIDE + size_t(y)] = height(x, y);
    return bytes;
}

std::vector<uint8_t> Kit_HillsHeightmap()
{
    return Kit_MakeHeightmap([](int x, int y) {
        const float fx = float(x) / KIT_HEIGHTMAP_SIDE, fy = float(y) / KIT_HEIGHTMAP_SIDE;
        const float dx = fx - 0.5f, dy = fy - 0.5f;
        // The dome adds 60 at the centre and falls evenly to 0 at half a side away; the min keeps
        // it from going negative in the corners.
        const float dome = 60.0f * (1.0f - std::min(1.0f, 2.0f * std::sqrt(dx * dx + dy * dy)));
        // The waves add at most 45 + 25 = 70 either way, so with the base of 100 and the dome the
        // sum runs from 30 to 230. At the grid's middle all sines are near 0, which leaves about
        // 160.
        const float hills = 45.0f * std::sin(fx * kTwoPi * 3) * std::cos(fy * kTwoPi * 2) +
                            25.0f * std::sin((fx + fy) * kTwoPi * 5);
        return uint8_t(std::clamp(100.0f + dome + hills, 20.0f, 230.0f));
    });
}

KitImage Kit_TerrainImage()
{
    KitImage image = BlankImage(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float fx = float(x) / 256, fy = float(y) / 256;
            // 0 meadow .. 1 bare earth, in broad patches.
            const float earth = std::clamp(0.5f + 0.6f * std::sin(fx * kTwoPi * 2 + 1.3f) *
                                                      std::sin(fy * kTwoPi * 3 + 0.4f),
                                           0.0f, 1.0f);
            // One factor of 0.85 to 1.15 scales all three channels, so grain changes the
            // brightness but not the hue. The largest channel reaches 140 * 1.15 = 161, clear of
            // the clamp.
            const float grain = 0.85f + 0.3f * Hash(x, y, 7);
            SetPixel(image, x, y, (70 + 70 * earth) * grain, (140 - 40 * earth) * grain, (50 + 20 * earth) * grain);
        }
    }
    return image;
}

KitImage Kit_TerrainDetailImage()
{
    KitImage image = BlankImage(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Values run from 104 to 152, centred on 128.
            const float v = 104 + 48 * Hash(x, y, 11);
            SetPixel(image, x, y, v, v, v);
        }
    }
    return image;
}

std::vector<KitPakMember> Kit_TerrainFiles()
{
    return {
        {"terra/hills.raw", Kit_HillsHeightmap()},
        {"terra/terra1.tga", Kit_MakeTga(Kit_TerrainImage())},
        {"terra/Detail.tga", Kit_MakeTga(Kit_TerrainDetailImage())},
    };
}

// --- The beacon ----------------------------------------------------------------------------------

KitSprite Kit_BeaconSprite()
{
    KitSprite sprite;
    sprite.type = KIT_SPRITE_FACING;
    KitSpriteFrame flicker;
    flicker.group = true;
    const int radii[] = {9, 12, 14};
    for (int i = 0; i < 3; ++i) {
        KitPicture pic = Kit_SolidPicture(32, 32, KIT_TRANSPARENT_INDEX);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The centre is 15.5 because pixels run from 0 to 31, which keeps the disc
                // symmetrical.
                const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
                // Inside the disc d * 10 / radius stays below 10, so the ramp index goes from 15
                // at the centre down to 6 at the rim. With radius 12, a distance of 6 gives 15 - 5
                // = 10. Pixels outside keep the transparent index.
                if (d < float(radii[i]))
                    pic.pixels[size_t(y) * 32 + size_t(x)] =
                        uint8_t(Kit_RampColour(KIT_RAMP_FIRE, 15 - int(d * 10 / float(radii[i]))));
            }
        }
        flicker.images.push_back(Kit_SpriteImage(pic));
        // Intervals are running end times, not durations: 0.15, 0.30, 0.45. They must keep rising,
        // with one for each image.
        flicker.intervals.push_back(0.15f * float(i + 1));
    }
    sprite.frames.push_back(flicker);
    return sprite;
}

MapEntity Kit_BeaconEntity(int x, int y, int z)
{
    MapEntity beacon;
    // The model path must match the name under which Kit_SceneryFiles packs the sprite.
    beacon.keys = {{"classname", "misc_decoration"},
                   {"model", "progs/beacon.spr"},
                   {"origin", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z)}};
    return beacon;
}

// --- Map shots -----------------------------------------------------------------------------------

namespace {

// A room seen from its door: a ceiling, a floor in perspective and a far wall, with a clear
// window at the upper middle where the name plate is laid (on a 4:3 screen it falls within
// x 0.3..0.7 and y 0.1..0.39 of the picture's size).
KitImage MapShotPicture()
{
    KitImage image = BlankImage(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float fy = float(y) / 256;
            const bool far_wall = x > 88 && x < 168 && y > 96 && y < 176;
            if (far_wall)
                SetPixel(image, x, y, 150, 110, 70);
            else if (fy < 0.5f)
                SetPixel(image, x, y, 60 + 60 * fy, 70 + 60 * fy, 90 + 80 * fy);
            else
                SetPixel(image, x, y, 110 * fy, 90 * fy, 60 * fy);
            // The window is cut last because it overlaps the top rows of the far wall (y 97 to
            // 99). Alpha 0 here is what lets the plate show through.
            if (x >= 77 && x < 180 && y >= 25 && y < 100)
                SetPixel(image, x, y, 0, 0, 0, 0);
        }
    }
    return image;
}

KitPicture NamePlate(const std::string& title)
{
    KitPicture plate = Kit_SolidPicture(256, 128, uint8_t(Kit_RampColour(KIT_RAMP_UMBER, 4)));
    Kit_FrameRect(plate, 0, 0, 256, 128, uint8_t(Kit_RampColour(KIT_RAMP_UMBER, 11)));
    Kit_FrameRect(plate, 3, 3, 250, 122, uint8_t(Kit_RampColour(KIT_RAMP_UMBER, 8)));
    // A character is 8 pixels wide, doubled by the scale of 2. "SAMPLE ROOMS" has 12, so it is 192
    // wide and starts at x = 32. Titles longer than 16 characters would start left of the plate.
    const int width = int(title.size()) * 16;
    Kit_DrawTextScaled(plate, (256 - width) / 2, 40, title, uint8_t(Kit_RampColour(KIT_RAMP_SAND, 14)), 2);
    Kit_DrawText(plate, (256 - 7 * 8) / 2, 80, "LOADING", uint8_t(Kit_RampColour(KIT_RAMP_GREY, 12)));
    return plate;
}

}  // namespace

std::vector<KitPakMember> Kit_MapShotFiles(const std::string& map, const std::string& title)
{
    return {
        {"gfx/mapshots/" + map + ".tga", Kit_MakeTga(MapShotPicture())},
        {"gfx/mapshots/" + map + "name.tga", Kit_MakeTga(Kit_PictureToImage(NamePlate(title)))},
    };
}

std::vector<KitPakMember> Kit_SceneryFiles()
{
    std::vector<KitPakMember> files = Kit_TerrainFiles();
    files.push_back({"progs/beacon.spr", Kit_MakeSprite(Kit_BeaconSprite())});
    // The returned vector lives until the loop ends and is then discarded, so its members can be
    // moved out instead of copied.
    for (KitPakMember& shot : Kit_MapShotFiles("start", "SAMPLE ROOMS"))
        files.push_back(std::move(shot));
    return files;
}
