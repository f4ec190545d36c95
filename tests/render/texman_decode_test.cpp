// Images written by the content kit decode to the RGBA they were made from, top row first,
// in every variant of the four formats; broken images (each checked header field, short data,
// runs that overreach) are refused with a message and no image, or with the recoverable
// error for the TGA kinds the engine does not read, and never read or write outside a buffer.
#include "foundation/host_error.h"
#include "host/engine.h"
#include "render/gl_texman.h"
#include "tests/core_fixture.h"
#include "render/image_loaders.h"
#include "render/png_loader.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/mss.h"
#include "foundation/zone.h"
#include "tools/kit/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = uint8_t* (*)(const uint8_t*, int, const char*);

// Starts the core once for the whole process, because gtest builds a new fixture object for every
// test while the core's state is global. The static flag makes each later call return at once.
void StartFoundation()
{
    static bool started = false;
    if (started)
        return;
    // Set before Core_Start, so a start that fails part way is not tried again by the next test.
    started = true;
    CoreSetup setup;
    // 16 << 20 is 16777216 bytes, or 16 MiB.
    setup.memory = 16 << 20;
    Core_Start(setup);
    client_conn.state = CONN_DISCONNECTED;
}

// Everything the console ring holds, rows joined with no separator.
class ImageDecode : public testing::Test {
protected:
    // Blanks the console with spaces before each test, so a message left by an earlier test cannot
    // satisfy a search in this one.
    void SetUp() override
    {
        StartFoundation();
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
    }

    // Decodes and keeps the pixels as a vector (the block is released).
    static Bytes Decode(Decoder decoder, const Bytes& file, const char* path = "image")
    {
        // A decoder hands back only the pixel block; the size comes out through the globals
        // img_width and img_height, so both must be read before another decode changes them.
        uint8_t* pixels = decoder(file.data(), int(file.size()), path);
        // A refusal becomes an empty vector, which is what the tests of broken images check for.
        if (!pixels)
            return {};
        // Four bytes a pixel, so a 5 x 3 image copies 60 bytes. The factors are widened to size_t
        // before they are multiplied, so the product is not computed in int. The copy has to come
        // before the release below.
        Bytes out(pixels, pixels + size_t(img_width) * size_t(img_height) * 4);
        MSS_FREE(pixels, "test");
        return out;
    }
};

// A 5 x 3 image whose every pixel differs and whose alpha varies, so a flipped row, a swapped
// channel or a lost alpha shows.
KitImage Sample(bool with_alpha)
{
    // Neither square nor a power of two, so swapped dimensions or a padded row would show up as
    // well.
    KitImage image = Kit_GradientImage(5, 3, 90);
    // Alpha runs from 255 at the first pixel down to 255 - 14 * 10 = 115 at the last, so it never
    // wraps. Without alpha every pixel is 255, which is what formats with no alpha channel are
    // expected to decode to.
    for (int i = 0; i < 15; i++)
        image.rgba[size_t(i) * 4 + 3] = with_alpha ? uint8_t(255 - i * 10) : 255;
    return image;
}

// Grey pixels (red = green = blue) in a few levels: what grey and palette files keep exactly.
KitImage GreySample(bool with_alpha)
{
    KitImage image = Kit_SolidImage(4, 3, 0, 0, 0);
    // Twelve pixels for 4 x 3: the grey level climbs from 0 to 220 and alpha from 40 to 205, so
    // both fit a byte and no two pixels are the same.
    for (int i = 0; i < 12; i++) {
        uint8_t level = uint8_t(i * 20);
        uint8_t* p = &image.rgba[size_t(i) * 4];
        p[0] = p[1] = p[2] = level;
        p[3] = with_alpha ? uint8_t(40 + i * 15) : 255;
    }
    return image;
}

// One round trip: write turns image into a file, decoder reads it back, and the same image is the
// expected result. The image must therefore hold only what its format can store, such as opaque
// pixels for 24-bit files and equal channels for grey ones.
struct LosslessCase {
    const char* name;
    std::function<Bytes(const KitImage&)> write;
    Decoder decoder;
    KitImage image;
};

TEST_F(ImageDecode, LosslessFormatsGiveBackEveryPixelTopRowFirst)
{
    // The solid image gives the 24-bit run-length case real runs to decode. Attributes 0x28 are
    // the top-left origin bit (0x20) plus 8 alpha bits. The interlaced image is 19 x 11 because
    // interlacing works in 8 x 8 cells: an image only 3 rows high would leave the pass that starts
    // at row 4 empty.
    const LosslessCase cases[] = {
        {"tga 32", [](const KitImage& i) { return Kit_MakeTga(i); }, Image_DecodeTGA, Sample(true)},
        {"tga 24", [](const KitImage& i) { return Kit_MakeTga(i, {.bits = 24}); }, Image_DecodeTGA,
         Sample(false)},
        {"tga 32 rle", [](const KitImage& i) { return Kit_MakeTga(i, {.rle = true}); },
         Image_DecodeTGA, Sample(true)},
        {"tga 24 rle", [](const KitImage& i) { return Kit_MakeTga(i, {.bits = 24, .rle = true}); },
         Image_DecodeTGA, Kit_SolidImage(7, 4, 10, 200, 30)},
        {"tga id field", [](const KitImage& i) { return Kit_MakeTga(i, {.id_field = "made by kit"}); },
         Image_DecodeTGA, Sample(true)},
        {"tga top-left attributes",
         [](const KitImage& i) { return Kit_MakeTga(i, {.attributes = 0x28}); }, Image_DecodeTGA,
         Sample(true)},
        {"png rgba", [](const KitImage& i) { return Kit_MakePng(i); }, Image_DecodePNG, Sample(true)},
        {"png rgb", [](const KitImage& i) { return Kit_MakePng(i, {.kind = KIT_PNG_RGB}); },
         Image_DecodePNG, Sample(false)},
        {"png grey", [](const KitImage& i) { return Kit_MakePng(i, {.kind = KIT_PNG_GREY}); },
         Image_DecodePNG, GreySample(false)},
        {"png grey alpha",
         [](const KitImage& i) { return Kit_MakePng(i, {.kind = KIT_PNG_GREY_ALPHA}); },
         Image_DecodePNG, GreySample(true)},
        {"png palette", [](const KitImage& i) { return Kit_MakePng(i, {.kind = KIT_PNG_PALETTE}); },
         Image_DecodePNG, Sample(false)},
        {"png interlaced", [](const KitImage& i) { return Kit_MakePng(i, {.interlaced = true}); },
         Image_DecodePNG, Kit_GradientImage(19, 11)},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.write(c.image);
        // Separates a writer that produced nothing from a decoder that refused the file.
        ASSERT_FALSE(file.empty());
        Bytes pixels = Decode(c.decoder, file);
        EXPECT_EQ(img_width, c.image.width);
        EXPECT_EQ(img_height, c.image.height);
        // Comparing whole vectors checks the length along with every channel, so a missing row
        // fails too.
        EXPECT_EQ(pixels, c.image.rgba);
    }
}

TEST_F(ImageDecode, PcxTakesItsColoursFromThePaletteAtTheEndOpaque)
{
    // Long runs, single bytes of 0xC0 and above (which need a count) and the transparent
    // index, which a PCX shows as its palette colour.
    KitPicture pic = Kit_CheckerPicture(70, 5, 3, 250, 2);
    // 70 pixels exceed the 63 that one PCX run can count, so this row needs more than one run.
    Kit_FillRect(pic, 0, 4, 70, 1, 255);
    // Written bare, 0xc1 would read as a run of one and swallow the next byte as its colour, so
    // the file has to hold a count in front of it.
    pic.pixels[0] = 0xc1;
    Bytes pixels = Decode(Image_DecodePCX, Kit_MakePcx(pic));
    ASSERT_EQ(img_width, 70);
    ASSERT_EQ(img_height, 5);
    EXPECT_EQ(pixels, Kit_PictureToImage(pic, Kit_DefaultPalette(), false).rgba);
}

TEST_F(ImageDecode, JpegKeepsSizeOrientationAndColoursClose)
{
    // Top half red, bottom half blue: a flipped image cannot pass.
    KitImage image = Kit_SolidImage(16, 16, 220, 20, 20);
    // Pixels 128 to 255 are rows 8 to 15, so the colour edge falls on the boundary between 8 x 8
    // JPEG blocks and blurs neither half.
    for (int i = 16 * 8; i < 256; i++) {
        uint8_t* p = &image.rgba[size_t(i) * 4];
        p[0] = 20, p[1] = 20, p[2] = 220;
    }
    const KitJpegOptions variants[] = {{.quality = 95}, {.quality = 95, .grey = true}};
    for (const KitJpegOptions& options : variants) {
        SCOPED_TRACE(options.grey ? "grey" : "colour");
        Bytes pixels = Decode(Image_DecodeJPG, Kit_MakeJpeg(image, options));
        // These stop the test when the size is wrong, before the fixed offsets below index into
        // the pixels.
        ASSERT_EQ(img_width, 16);
        ASSERT_EQ(img_height, 16);
        // Row 2 and row 13, both at column 3, lie well inside their halves. The byte offsets are
        // 140 and 844 of 1024.
        const uint8_t* top = &pixels[(2 * 16 + 3) * 4];
        const uint8_t* bottom = &pixels[(13 * 16 + 3) * 4];
        EXPECT_EQ(top[3], 255);
        EXPECT_EQ(bottom[3], 255);
        // Grey files lose the colours, so only equal channels can be asked for; colour files may
        // stray by up to 12 levels, because JPEG is lossy.
        if (options.grey) {
            EXPECT_EQ(top[0], top[2]);
        } else {
            EXPECT_NEAR(top[0], 220, 12);
            EXPECT_NEAR(top[2], 20, 12);
            EXPECT_NEAR(bottom[0], 20, 12);
            EXPECT_NEAR(bottom[2], 220, 12);
        }
    }
}

// --- broken images --------------------------------------------------------------------------

Bytes Patched(Bytes bytes, size_t offset, std::initializer_list<uint8_t> values)
{
    // The parameter is a copy, so the caller's file stays intact for other cases. at() throws if a
    // patch runs past the end, where [] would write outside the vector.
    for (uint8_t v : values)
        bytes.at(offset++) = v;
    return bytes;
}

// Keeps the first bytes of a copy. A keep larger than the file would pad it with zeros instead of
// shortening it.
Bytes Cut(Bytes bytes, size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

// The message is matched as a substring of the console, so it may leave out the parts that vary.
struct BrokenCase {
    const char* name;
    Decoder decoder;
    Bytes file;
    const char* message;  // expected in the console; "" for a silent refusal
};

TEST_F(ImageDecode, BrokenImagesAreRefusedWithAMessage)
{
    const KitImage image = Sample(true);
    // TGA keeps its id length at byte 0, its width at bytes 12 and 13 and its height at 14 and 15,
    // low byte first. The patch {0x01, 0x10} is thus 0x1001 = 4097, and a height of 200 asks for 5
    // * 200 * 4 = 4000 bytes that the file does not have.
    const Bytes tga = Kit_MakeTga(image);
    const Bytes tga_rle = Kit_MakeTga(Kit_SolidImage(8, 8, 1, 2, 3), {.rle = true});
    // The PNG width is at offset 16, after the 8-byte signature and the length and type of the
    // first chunk, high byte first. Cutting to 3 bytes leaves less than a signature; cutting to 20
    // ends the file inside the header chunk.
    const Bytes png = Kit_MakePng(image);
    const Bytes jpg = Kit_MakeJpeg(Kit_GradientImage(32, 32));
    // A PCX palette takes 769 bytes at the end of the file, a marker and 256 colours of 3 bytes,
    // so a file cut to 700 cannot hold one. Sizes are stored as the last coordinate: xmax 1025
    // means 1026 columns, and ymax 40 asks for 41 rows from a picture of 4.
    const Bytes pcx = Kit_MakePcx(Kit_CheckerPicture(8, 8, 1, 2, 1));
    const BrokenCase cases[] = {
        {"tga short header", Image_DecodeTGA, Cut(tga, 10), "too short for its header"},
        {"tga width 0", Image_DecodeTGA, Patched(tga, 12, {0, 0}), "bad size (0 x 3)"},
        {"tga height 0", Image_DecodeTGA, Patched(tga, 14, {0, 0}), "bad size (5 x 0)"},
        {"tga width 65535", Image_DecodeTGA, Patched(tga, 12, {0xff, 0xff}), "bad size (65535 x 3)"},
        {"tga height beyond limit", Image_DecodeTGA, Patched(tga, 14, {0x01, 0x10}), "bad size (5 x 4097)"},
        {"tga data short", Image_DecodeTGA, Cut(tga, tga.size() - 1), "is truncated"},
        {"tga size beyond data", Image_DecodeTGA, Patched(tga, 14, {200, 0}), "is truncated"},
        {"tga id field beyond file", Image_DecodeTGA, Patched(Cut(tga, 30), 0, {200}), "is truncated"},
        {"tga runs short", Image_DecodeTGA, Cut(tga_rle, tga_rle.size() - 2), "is truncated"},
        {"pcx manufacturer", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.manufacturer = 9}), "Bad pcx file"},
        {"pcx version", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.version = 3}), "Bad pcx file"},
        {"pcx encoding", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.encoding = 0}), "Bad pcx file"},
        {"pcx bits", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.bits_per_pixel = 4}), "Bad pcx file"},
        {"pcx xmax 1025", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.xmax = 1025}), "Bad pcx file"},
        {"pcx ymax 65535", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.ymax = 65535}), "Bad pcx file"},
        {"pcx rows beyond data", Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(4, 4, 1), Kit_DefaultPalette(), {.ymax = 40}), "Bad pcx file"},
        {"pcx no room for palette", Image_DecodePCX, Cut(pcx, 700), "Bad pcx file"},
        {"png not a png", Image_DecodePNG, Patched(png, 1, {'X'}), ""},
        {"png three bytes", Image_DecodePNG, Cut(png, 3), ""},
        {"png 16 bits", Image_DecodePNG, Kit_MakePng(image, {.bit_depth = 16}), "Bad png color depth: image"},
        {"png cut in the image data", Image_DecodePNG, Cut(png, png.size() / 2), "Bad png file image"},
        {"png header only", Image_DecodePNG, Cut(png, 20), "Bad png file image"},
        {"png width 2^31-1", Image_DecodePNG, Patched(png, 16, {0x7f, 0xff, 0xff, 0xff}), "Bad png file image"},
        {"jpeg cut before the frame", Image_DecodeJPG, Cut(jpg, 20), "bad jpeg file"},
        {"jpeg garbage after the start", Image_DecodeJPG, Patched(Cut(jpg, 64), 2, {0x12, 0x34, 0x56}), "bad jpeg file"},
        {"jpeg empty", Image_DecodeJPG, Bytes{}, ""},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, since neighbouring cases expect the same text and would
        // otherwise pass on the message of the one before.
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        // No case has the size 77, so reading 0 afterwards proves that the refusal itself cleared
        // both globals.
        img_width = img_height = 77;
        Bytes pixels = Decode(c.decoder, c.file);
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(img_width, 0);
        EXPECT_EQ(img_height, 0);
        // A search for an empty string always succeeds, so silent refusals are checked only by
        // their missing pixels and zero size.
        if (*c.message) {
            EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText().substr(0, 200);
        }
    }
}

TEST_F(ImageDecode, TgaKindsTheEngineDoesNotReadAbortTheLoad)
{
    const KitImage image = Sample(true);
    // Type 1 is colour-mapped and type 3 is uncompressed grey; offset 16 holds the bits per pixel.
    // Each entry pairs by index with the message in the array below, so the two must keep the same
    // order and length.
    const Bytes cases[] = {
        Kit_MakeTga(image, {.image_type = 1}),
        Kit_MakeTga(image, {.image_type = 3}),
        Kit_MakeTga(image, {.colormap_type = 1}),
        Patched(Kit_MakeTga(image), 16, {16}),
    };
    const char* messages[] = {
        "Only type 2 and 10 targa RGB images supported",
        "Only type 2 and 10 targa RGB images supported",
        "Only 32 or 24 bit images supported (no colormaps)",
        "Only 32 or 24 bit images supported (no colormaps)",
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        // Calls the decoder directly because it leaves by exception and no pixel block comes back.
        // HostAbort is the recoverable error, and the path given here must reappear in the
        // message.
        EXPECT_THROW(Image_DecodeTGA(cases[i].data(), int(cases[i].size()), "w.tga"), HostAbort);
        EXPECT_NE(Core_ConsoleText().find(std::string("LoadTGA: w.tga ") + messages[i]), std::string::npos);
    }
}

TEST_F(ImageDecode, RunsAreCutAtTheirRowOrAtTheImageEnd)
{
    // A PCX run of 63 in a 4-wide row fills the row and stops there; the next row decodes
    // from its own bytes.
    KitPicture pic = Kit_SolidPicture(4, 2, 7);
    pic.pixels[4] = pic.pixels[5] = pic.pixels[6] = pic.pixels[7] = 9;
    Bytes pcx = Kit_MakePcx(pic);
    // Offset 128 is the first byte after the PCX header, and 0xc4 is a run of 4 (0xc0 + 4). This
    // makes sure that the patch below lands on a count and not on a colour.
    ASSERT_EQ(pcx[128], 0xc4);
    // 0xff is 0xc0 + 63, the longest run, though its row has room for 4.
    pcx[128] = 0xff;
    Bytes pixels = Decode(Image_DecodePCX, pcx);
    EXPECT_EQ(pixels, Kit_PictureToImage(pic, Kit_DefaultPalette(), false).rgba);

    // A TGA run packet of 128 pixels for a 2 x 2 image fills the image and no more.
    Bytes tga = Kit_MakeTga(Kit_SolidImage(2, 2, 0, 0, 0), {.bits = 24, .rle = true});
    // Drops the packets that the writer made and keeps the valid 2 x 2 header for the packet
    // appended next.
    tga.resize(TGA_HEADER_BYTES);
    // 0xff has the run bit 0x80 set and a count field of 127, which means 128 pixels. TGA stores
    // blue first, so 30, 20, 10 decodes to red 10, green 20, blue 30.
    for (uint8_t b : {0xff, 30, 20, 10})
        tga.push_back(b);
    pixels = Decode(Image_DecodeTGA, tga);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels, Kit_SolidImage(2, 2, 10, 20, 30).rgba);
}

// The accepting side of the limit: 1025 columns are stored as xmax 1024, while the broken cases
// show xmax 1025 refused.
TEST_F(ImageDecode, PcxOf1025PixelsAcrossIsTheWidestAccepted)
{
    Bytes pixels = Decode(Image_DecodePCX, Kit_MakePcx(Kit_SolidPicture(1025, 1, 5)));
    EXPECT_EQ(img_width, 1025);
    EXPECT_EQ(img_height, 1);
    EXPECT_EQ(pixels.size(), 1025u * 4);
}

}  // namespace
