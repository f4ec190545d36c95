// Sprites for the content kit.
#include "tools/kit/sprite.h"

#include "tools/kit/bytes.h"

#include <cmath>

// Integer division drops the fraction on both sides, so a 5 x 5 picture gets the origin (-2, 2).
KitSpriteImage Kit_SpriteImage(const KitPicture& picture)
{
    return KitSpriteImage{-picture.width / 2, picture.height / 2, picture};
}

namespace {

// The pixels go out without a count of their own. A reader works out their number from width times
// height, so the picture must hold exactly that many.
void WriteImage(KitWriter& w, const KitSpriteImage& image)
{
    w.i32(image.origin_x);
    w.i32(image.origin_y);
    w.i32(image.picture.width);
    w.i32(image.picture.height);
    w.raw(image.picture.pixels);
}

}  // namespace

std::vector<uint8_t> Kit_MakeSprite(const KitSprite& sprite, const KitSpriteOptions& options)
{
    // The two maxima are taken apart: images of 16 x 8 and 8 x 32 give 16 x 32.
    int width = 0, height = 0;
    for (const KitSpriteFrame& frame : sprite.frames) {
        for (const KitSpriteImage& image : frame.images) {
            width = image.picture.width > width ? image.picture.width : width;
            height = image.picture.height > height ? image.picture.height : height;
        }
    }
    if (sprite.width >= 0)
        width = sprite.width;
    if (sprite.height >= 0)
        height = sprite.height;
    // Half the diagonal of the final size, overrides included: 30 x 40 gives 25.
    const float radius = sprite.bounding_radius >= 0
                             ? sprite.bounding_radius
                             : std::sqrt(float(width * width + height * height)) / 2.0f;

    KitWriter w;
    w.raw("YVSP", 4);
    w.i32(options.version);
    w.i32(sprite.type);
    w.f32(radius);
    w.i32(width);
    w.i32(height);
    w.i32(options.frame_count >= 0 ? options.frame_count : int32_t(sprite.frames.size()));
    w.f32(sprite.beam_length);
    w.i32(sprite.sync_type);

    for (const KitSpriteFrame& frame : sprite.frames) {
        // A frame without images still writes one default image, so the frames written match the
        // true count. With the group flag set, it writes a group of count 0 instead.
        if (!frame.group && frame.images.size() <= 1) {
            w.i32(0);
            WriteImage(w, frame.images.empty() ? KitSpriteImage{} : frame.images[0]);
            continue;
        }
        w.i32(1);
        w.i32(int32_t(frame.images.size()));
        for (size_t i = 0; i < frame.images.size(); ++i)
            w.f32(i < frame.intervals.size() ? frame.intervals[i] : 0.1f * float(i + 1));
        for (const KitSpriteImage& image : frame.images)
            WriteImage(w, image);
    }
    return w.bytes;
}
