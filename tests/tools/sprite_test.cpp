// Sprites from the kit: header fields and the single and group frame layouts.
#include "tools/kit/sprite.h"

#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

// Builds a sprite with a single 64 x 32 frame and a group of two 8-wide images, then walks its
// bytes with one reader in the order they were written. Each read moves the cursor, so a read
// added or dropped shifts the checks after it. At the end the same sprite is written again with
// header fields forced through the options.
TEST(KitSprite, HeaderTakesTheLargestImageAndFramesFollowInOrder)
{
    KitSprite s;
    s.type = KIT_SPRITE_ORIENTED;
    s.frames.push_back(KitSpriteFrame{false, {Kit_SpriteImage(Kit_SolidPicture(64, 32, 3))}, {}});
    KitSpriteFrame group;
    group.images = {Kit_SpriteImage(Kit_SolidPicture(8, 8, 4)), Kit_SpriteImage(Kit_SolidPicture(8, 16, 5))};
    group.intervals = {0.1f, 0.3f};
    s.frames.push_back(group);
    const std::vector<uint8_t> spr = Kit_MakeSprite(s);

    KitReader r(spr);
    EXPECT_EQ(r.str(4), "YVSP");
    EXPECT_EQ(r.i32(), KIT_SPRITE_VERSION);
    EXPECT_EQ(r.i32(), KIT_SPRITE_ORIENTED);
    EXPECT_GT(r.f32(), 0.0f);
    EXPECT_EQ(r.i32(), 64);
    EXPECT_EQ(r.i32(), 32);
    EXPECT_EQ(r.i32(), 2);
    // These two fields are read unchecked, only to bring the cursor to the end of the header.
    r.f32();
    r.i32();
    ASSERT_EQ(r.pos, size_t(KIT_SPRITE_HEADER_SIZE));

    EXPECT_EQ(r.i32(), 0);    // single
    EXPECT_EQ(r.i32(), -32);  // origin x: centred
    EXPECT_EQ(r.i32(), 16);   // origin y
    EXPECT_EQ(r.i32(), 64);
    EXPECT_EQ(r.i32(), 32);
    EXPECT_EQ(r.raw(64 * 32), std::vector<uint8_t>(64 * 32, 3));

    EXPECT_NE(r.i32(), 0);  // group
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.f32(), 0.1f);
    EXPECT_EQ(r.f32(), 0.3f);
    for (int image = 0; image < 2; ++image) {
        r.i32();
        r.i32();
        EXPECT_EQ(r.i32(), 8);
        // The images differ in height, so the pixel count follows the file: 64 bytes, then 128.
        const int32_t h = r.i32();
        EXPECT_EQ(r.raw(size_t(8 * h)), std::vector<uint8_t>(size_t(8 * h), uint8_t(4 + image)));
    }
    EXPECT_FALSE(r.bad);
    EXPECT_EQ(r.left(), 0u);

    KitSpriteOptions broken;
    broken.version = 2;
    broken.frame_count = 0;
    const std::vector<uint8_t> bad = Kit_MakeSprite(s, broken);
    EXPECT_EQ(Kit_GetI32(bad, 4), 2);
    EXPECT_EQ(Kit_GetI32(bad, 24), 0);
}
