// Image files from the kit: header fields, row order, and the run-length codes read back.
#include "tools/kit/image.h"

#include "tools/kit/bytes.h"

#include <cstring>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Decodes the kit's TGA pixels (types 2 and 10) into RGBA, rows as stored (bottom first).
std::vector<uint8_t> TgaPixels(const std::vector<uint8_t>& tga, int count)
{
    KitReader r(tga);
    const int id_length = r.u8();
    r.seek(2);
    const int type = r.u8();
    r.seek(16);
    const int bytes = r.u8() / 8;
    // Pixel data follows the 18-byte header and the optional id text, whose length is the first
    // byte of the file.
    r.seek(size_t(18 + id_length));
    std::vector<uint8_t> out;
    auto pixel = [&] {
        uint8_t p[4] = {0, 0, 0, 255};
        // TGA stores blue, green, red, so the bytes are put back in RGB order; alpha stays 255
        // when the file has none.
        p[2] = r.u8(), p[1] = r.u8(), p[0] = r.u8();
        if (bytes == 4)
            p[3] = r.u8();
        out.insert(out.end(), p, p + 4);
    };
    while (int(out.size()) < count * 4 && !r.bad) {
        if (type == 2) {
            pixel();
            continue;
        }
        const int header = r.u8();
        // The low seven bits hold the count minus one and the top bit marks a run: 0x84 is one
        // pixel repeated five times, 0x04 is five separate pixels.
        const int n = (header & 0x7f) + 1;
        if (header & 0x80) {
            pixel();
            for (int i = 1; i < n; ++i)
                out.insert(out.end(), out.end() - 4, out.end());
        } else {
            for (int i = 0; i < n; ++i)
                pixel();
        }
    }
    EXPECT_FALSE(r.bad);
    // Bytes left over would mean the writer emitted more packets than the picture needs.
    EXPECT_EQ(r.left(), 0u);
    return out;
}

std::vector<uint8_t> Flipped(const KitImage& image)
{
    std::vector<uint8_t> out;
    // Rows are copied last to first. In a 7 by 3 image, row 2 is bytes 56 to 83 and comes out
    // first.
    for (int y = image.height - 1; y >= 0; --y)
        out.insert(out.end(), image.rgba.begin() + y * image.width * 4, image.rgba.begin() + (y + 1) * image.width * 4);
    return out;
}

}  // namespace

TEST(KitTga, RawAndRunLengthFilesHoldTheSamePixelsBottomRowFirst)
{
    KitImage image = Kit_GradientImage(7, 3);
    image.rgba[3] = 10;  // one translucent pixel at the top left
    for (int x = 0; x < 5; ++x)  // a run inside the bottom row
        memset(&image.rgba[(2 * 7 + x) * 4], 200, 4);

    const struct {
        KitTgaOptions options;
        int type;
    } cases[] = {
        {{}, 2},
        {{.rle = true}, 10},
        {{.bits = 24}, 2},
        {{.bits = 24, .rle = true, .id_field = "kit"}, 10},
    };
    for (const auto& c : cases) {
        // Type and depth are folded into one number for the failure message: 1024 is type 10 at 24
        // bits, 224 is type 2 at 24 bits.
        SCOPED_TRACE(c.type * 100 + c.options.bits);
        const std::vector<uint8_t> tga = Kit_MakeTga(image, c.options);
        EXPECT_EQ(tga[2], c.type);
        EXPECT_EQ(tga[1], 0);  // no colour map
        EXPECT_EQ(Kit_GetU16(tga, 12), 7);
        EXPECT_EQ(Kit_GetU16(tga, 14), 3);
        std::vector<uint8_t> expected = Flipped(image);
        // A 24-bit file carries no alpha and the decoder fills in 255, so the translucent pixel
        // and the run must be made opaque here too.
        if (c.options.bits == 24)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_EQ(TgaPixels(tga, 21), expected);
    }
    KitTgaOptions mapped;
    mapped.colormap_type = 1;
    mapped.image_type = 1;
    const std::vector<uint8_t> refused = Kit_MakeTga(image, mapped);
    EXPECT_EQ(refused[1], 1);
    EXPECT_EQ(refused[2], 1);
}

TEST(KitPcx, RowsDecodeToThePictureAndHighIndexesGetACount)
{
    KitPicture pic = Kit_SolidPicture(70, 2, 5);  // a run longer than one count allows
    pic.pixels[1] = 0xC1;                          // a lone value that looks like a count
    // Index 70 is the first pixel of the second row, so the two rows differ and a swapped row
    // would show.
    pic.pixels[70] = 3;
    const std::vector<uint8_t> pcx = Kit_MakePcx(pic);
    EXPECT_EQ(pcx[0], 10);
    EXPECT_EQ(pcx[1], 5);
    EXPECT_EQ(pcx[2], 1);
    EXPECT_EQ(pcx[3], 8);
    // The header holds the last column, not the width: 70 - 1 = 69.
    EXPECT_EQ(Kit_GetU16(pcx, 8), 69);  // xmax
    EXPECT_EQ(Kit_GetU16(pcx, 10), 1);  // ymax
    // The palette is the last 768 bytes, three per colour, so colour 5 has its red at offset 15.
    EXPECT_EQ(pcx[pcx.size() - 768 + 5 * 3], Kit_DefaultPalette().rgb[5 * 3]);

    std::vector<uint8_t> decoded;
    size_t at = 128;
    for (int y = 0; y < 2; ++y) {
        int x = 0;
        while (x < 70) {
            // The last 769 bytes are the marker and the palette, and picture data must not reach
            // into them.
            ASSERT_LT(at, pcx.size() - 769);
            int count = 1;
            uint8_t value = pcx[at++];
            // Both top bits set mark a count in the low six bits, so one run covers 63 pixels at
            // most. A lone 0xC1 would read as a count of 1, so it has to be stored as the pair
            // 0xC1, 0xC1.
            if ((value & 0xC0) == 0xC0) {
                count = value & 0x3F;
                value = pcx[at++];
            }
            ASSERT_LE(x + count, 70) << "a run crosses the row end";
            decoded.insert(decoded.end(), size_t(count), value);
            x += count;
        }
    }
    EXPECT_EQ(decoded, pic.pixels);
    EXPECT_EQ(pcx[at], 12);
    EXPECT_EQ(pcx.size(), at + 1 + 768);

    KitPcxOptions wide;
    wide.xmax = 1025;
    EXPECT_EQ(Kit_GetU16(Kit_MakePcx(pic, Kit_DefaultPalette(), wide), 8), 1025);
}

TEST(KitPng, DecodesBackToTheImageInEveryKind)
{
    KitImage image = Kit_GradientImage(9, 5);
    // Four bytes per pixel put the alpha of pixel 1 at 1 * 4 + 3 = 7.
    image.rgba[7] = 0;  // pixel 1 transparent
    const struct {
        KitPngKind kind;
        bool exact_colour, keeps_alpha;
    } cases[] = {
        {KIT_PNG_RGBA, true, true},
        {KIT_PNG_RGB, true, false},
        {KIT_PNG_GREY, false, false},
        {KIT_PNG_GREY_ALPHA, false, true},
        {KIT_PNG_PALETTE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        KitPngOptions options;
        options.kind = c.kind;
        const std::vector<uint8_t> png = Kit_MakePng(image, options);
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0);

        png_image decoded;
        memset(&decoded, 0, sizeof decoded);
        // libpng checks the version field and refuses the struct without it, so it is set after
        // the clearing and before the first call.
        decoded.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, png.data(), png.size()));
        // PNG_IMAGE_SIZE works from the format, so RGBA must be chosen before the buffer is sized:
        // 9 * 5 * 4 = 180 bytes.
        decoded.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(decoded));
        ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, rgba.data(), 0, nullptr));
        EXPECT_EQ(decoded.width, 9u);
        EXPECT_EQ(decoded.height, 5u);
        // Kinds without alpha decode as fully opaque, since RGBA output was requested.
        EXPECT_EQ(rgba[7], c.keeps_alpha ? 0 : 255);
        if (c.exact_colour) {
            EXPECT_EQ(memcmp(rgba.data() + 8 * 4 * 4, image.rgba.data() + 8 * 4 * 4, 3), 0);
        }
    }
    KitPngOptions deep;
    deep.bit_depth = 16;
    const std::vector<uint8_t> png16 = Kit_MakePng(image, deep);
    ASSERT_GT(png16.size(), 25u);
    // The 8-byte signature, the chunk's length and type, and the width and height take 24 bytes,
    // so the depth is next.
    EXPECT_EQ(png16[24], 16);  // the header's bit depth

    KitPngOptions palette;
    palette.kind = KIT_PNG_PALETTE;
    // A PNG palette has room for 256 entries, so the kit must return nothing here.
    EXPECT_TRUE(Kit_MakePng(Kit_GradientImage(20, 20), palette).empty());  // 400 colours
}

TEST(KitJpeg, DecodesToTheImageSizeWithCloseColours)
{
    const KitImage image = Kit_SolidImage(16, 8, 200, 40, 90);
    const std::vector<uint8_t> jpg = Kit_MakeJpeg(image);
    ASSERT_GT(jpg.size(), 4u);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager has to be in place before the decompressor is created, because creation
    // itself can report errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpg.data(), jpg.size());
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&cinfo);
    EXPECT_EQ(cinfo.output_width, 16u);
    EXPECT_EQ(cinfo.output_height, 8u);
    EXPECT_EQ(cinfo.output_components, 3);
    std::vector<uint8_t> row(16 * 3);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    // JPEG is lossy, so even a flat colour may come back a few levels off.
    EXPECT_NEAR(row[0], 200, 6);
    EXPECT_NEAR(row[1], 40, 6);
    EXPECT_NEAR(row[2], 90, 6);
    // Only one of the eight rows was read. jpeg_finish_decompress would treat that as an error, so
    // the decode is aborted instead.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    KitJpegOptions grey;
    grey.grey = true;
    EXPECT_FALSE(Kit_MakeJpeg(image, grey).empty());
}

TEST(KitPictures, CharsetPlacesGlyphsOnTheSixteenBySixteenGrid)
{
    const KitPicture sheet = Kit_MakeCharsetPicture();
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 128);
    // Counts the non-zero pixels in one 8 by 8 cell. Code 65, 'A', is in row 4, column 1, so its
    // cell starts at x = 8, y = 32.
    auto lit = [&](int c) {
        int n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                n += sheet.pixels[size_t(((c / 16) * 8 + y) * 128 + (c % 16) * 8 + x)] != 0;
        return n;
    };
    EXPECT_EQ(lit(' '), 0);
    EXPECT_GT(lit('A'), 8);
    EXPECT_EQ(lit('a'), lit('A'));
    EXPECT_EQ(lit('A' + 128), lit('A'));  // the alternate set repeats the shapes
    // '7' is code 55, so its second form is code 25, in row 1, column 9.
    EXPECT_EQ(lit('7' - 30), lit('7'));   // the second digit set sits 30 codes below the digits
    for (int symbol : {10, 11, 12, 16, 17, 128, 129, 130, 131, 141})
        EXPECT_GT(lit(symbol), 4) << "cursor, bracket or slider glyph " << symbol;
    EXPECT_EQ(lit(13), 0);  // the menu cursor's blank blink phase
    // Both lookups read the same spot inside the glyph, x = 1 and y = 3 of the cell: once for 'A'
    // in row 4 and once for code 193 in row 12.
    EXPECT_NE(sheet.pixels[size_t((4 * 8 + 3) * 128 + 1 * 8 + 1)], sheet.pixels[size_t((12 * 8 + 3) * 128 + 1 * 8 + 1)])
        << "the alternate set has its own colour";

    const std::vector<uint8_t> lmp = Kit_MakeLmp(Kit_SolidPicture(3, 2, 7));
    // Width and height are 4-byte little-endian numbers, followed by the 3 * 2 = 6 pixels.
    EXPECT_EQ(lmp, (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 7, 7, 7, 7, 7, 7}));
}
