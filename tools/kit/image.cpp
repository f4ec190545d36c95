// Pictures and image files for the content kit: painters, our own character set, and the
// LMP, TGA, PCX, PNG and JPEG writers.
#include "tools/kit/image.h"

#include "tools/kit/bytes.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

#include <jpeglib.h>
#include <png.h>

// --- character set --------------------------------------------------------------------------

namespace {

// Our own 5 x 7 glyphs for the characters 32..95 (space to underscore), one string of seven
// five-pixel rows each ('#' set). They sit in the top-left of an 8 x 8 cell, one column in.
const char* const glyphs_32_to_95[64] = {
    "...................................",  // space
    "..#....#....#....#....#.........#..",  // !
    ".#.#..#.#..........................",  // "
    ".#.#.#####.#.#..#.#..#.#.#####.#.#.",  // #
    "..#...#####.#...###...#.#####...#..",  // $
    "##...##..#...#...#...#...#..##...##",  // %
    ".##..#..#.#.#...#...#.#.##..#..##.#",  // &
    "..#....#...........................",  // '
    "...#...#...#....#....#.....#.....#.",  // (
    ".#.....#.....#....#....#...#...#...",  // )
    ".....#.#.#.###.#####.###.#.#.#.....",  // *
    ".......#....#..#####..#....#.......",  // +
    ".....................##....#...#...",  // ,
    "...............#####...............",  // -
    "..........................##...##..",  // .
    ".........#...#...#...#...#.........",  // /
    ".###.#...##..###.#.###..##...#.###.",  // 0
    "..#...##....#....#....#....#...###.",  // 1
    ".###.#...#....#...#...#...#...#####",  // 2
    "#####...#...#.....#.....##...#.###.",  // 3
    "...#...##..#.#.#..#.#####...#....#.",  // 4
    "######....####.....#....##...#.###.",  // 5
    "..##..#...#....####.#...##...#.###.",  // 6
    "#####....#...#...#...#....#....#...",  // 7
    ".###.#...##...#.###.#...##...#.###.",  // 8
    ".###.#...##...#.####....#...#..##..",  // 9
    "......##...##........##...##.......",  // :
    "......##...##........##....#...#...",  // ;
    "...#...#...#...#.....#.....#.....#.",  // <
    "..........#####.....#####..........",  // =
    ".#.....#.....#.....#...#...#...#...",  // >
    ".###.#...#....#...#...#.........#..",  // ?
    ".###.#...##.####.#.##.####.....###.",  // @
    ".###.#...##...#######...##...##...#",  // A
    "####.#...##...#####.#...##...#####.",  // B
    ".###.#...##....#....#....#...#.###.",  // C
    "###..#..#.#...##...##...##..#.###..",  // D
    "######....#....####.#....#....#####",  // E
    "######....#....####.#....#....#....",  // F
    ".###.#...##....#.####...##...#.####",  // G
    "#...##...##...#######...##...##...#",  // H
    ".###...#....#....#....#....#...###.",  // I
    "..###...#....#....#....#.#..#..##..",  // J
    "#...##..#.#.#..##...#.#..#..#.#...#",  // K
    "#....#....#....#....#....#....#####",  // L
    "#...###.###.#.##.#.##...##...##...#",  // M
    "#...##...###..##.#.##..###...##...#",  // N
    ".###.#...##...##...##...##...#.###.",  // O
    "####.#...##...#####.#....#....#....",  // P
    ".###.#...##...##...##.#.##..#..##.#",  // Q
    "####.#...##...#####.#.#..#..#.#...#",  // R
    ".#####....#.....###.....#....#####.",  // S
    "#####..#....#....#....#....#....#..",  // T
    "#...##...##...##...##...##...#.###.",  // U
    "#...##...##...##...##...#.#.#...#..",  // V
    "#...##...##...##.#.##.#.##.#.#.#.#.",  // W
    "#...##...#.#.#...#...#.#.#...##...#",  // X
    "#...##...#.#.#...#....#....#....#..",  // Y
    "#####....#...#...#...#...#....#####",  // Z
    ".###..#....#....#....#....#....###.",  // [
    ".....#.....#.....#.....#.....#.....",  // backslash
    ".###....#....#....#....#....#..###.",  // ]
    "..#...#.#.#...#....................",  // ^
    "..............................#####",  // _
};

// The set of a character: lower-case letters take the capitals, '{' '|' '}' '~' reuse
// brackets and dashes, control characters get a small box so that they show.
const char* GlyphRows(unsigned char c)
{
    // This outline is three pixels wide and three high, on rows 1 to 3 of the seven, so a control
    // character stands out without looking like a letter.
    static const char* const box = "......###..#.#..###................";
    static const char* const bar = "..#....#....#....#....#....#....#..";
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    // These characters have codes above 95, past the end of the table, so each is swapped for a
    // shape inside it or returned directly. The swaps must come before the range test below.
    if (c == '{')
        c = '(';
    else if (c == '}')
        c = ')';
    else if (c == '~')
        c = '-';
    else if (c == '`')
        c = '\'';
    else if (c == '|')
        return bar;
    // The table starts at the space, so the code less 32 is the entry: 'a' (97) has become 'A'
    // (65) by now and takes entry 33.
    if (c >= 32 && c <= 95)
        return glyphs_32_to_95[c - 32];
    // What is left here is below 32, or 127 and up. Code 0 and the codes from 128 give null, which
    // DrawGlyph treats as nothing to draw.
    if (c == 127 || c < 32)
        return c == 0 ? nullptr : box;
    return nullptr;
}

// The painters for rectangles, text and symbol cells all write through here, so their clipping
// rests on this one test. It relies on pixels holding width * height entries.
void PutPixel(KitPicture& pic, int x, int y, uint8_t index)
{
    // The signs are tested before the casts below, because a negative coordinate turned into
    // size_t would become a huge offset.
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height)
        return;
    pic.pixels[size_t(y) * size_t(pic.width) + size_t(x)] = index;
}

// Paints just the set pixels of a glyph, so whatever was in the picture shows through the gaps.
// With x and y as the top left of the cell, column 0 and the bottom row of the 8 x 8 cell are
// never touched, which keeps neighbouring characters and lines apart.
void DrawGlyph(KitPicture& pic, int x, int y, unsigned char c, uint8_t index, int factor)
{
    const char* rows = GlyphRows(c);
    if (!rows)
        return;
    const size_t length = strlen(rows);
    for (int gy = 0; gy < 7; ++gy) {
        for (int gx = 0; gx < 5; ++gx) {
            const size_t at = size_t(gy * 5 + gx);
            // The length test makes a row string of fewer than 35 characters count as blank from
            // its end on, instead of being read past its terminator.
            if (at >= length || rows[at] != '#')
                continue;
            // Each set pixel becomes a square block. At factor 2, the pixel gx 1, gy 2 covers x +
            // 4 to x + 5 and y + 4 to y + 5, the extra column of margin being scaled as well.
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx)
                    PutPixel(pic, x + (gx + 1) * factor + dx, y + gy * factor + dy, index);
        }
    }
}

}  // namespace

// --- painting -------------------------------------------------------------------------------

KitPicture Kit_SolidPicture(int width, int height, uint8_t index)
{
    // Negative sizes become 0, which gives an empty picture. Width, height and the pixel count
    // agree from the start, and the painters depend on that.
    KitPicture pic;
    pic.width = width > 0 ? width : 0;
    pic.height = height > 0 ? height : 0;
    pic.pixels.assign(size_t(pic.width) * size_t(pic.height), index);
    return pic;
}

KitPicture Kit_CheckerPicture(int width, int height, uint8_t a, uint8_t b, int cell)
{
    KitPicture pic = Kit_SolidPicture(width, height, a);
    // A cell below 1 is raised to 1, since the loop divides by it.
    if (cell < 1)
        cell = 1;
    // The background is already a, so just the odd squares are written. With cell 8, pixel (8, 0)
    // gives 1 + 0, odd, and takes b, while (8, 8) gives 1 + 1, even, and stays a.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (((x / cell) + (y / cell)) & 1)
                pic.pixels[size_t(y) * size_t(pic.width) + size_t(x)] = b;
    return pic;
}

void Kit_FillRect(KitPicture& pic, int x, int y, int width, int height, uint8_t index)
{
    // A width or height of zero or less runs no iterations and paints nothing. Parts outside the
    // picture are dropped pixel by pixel in PutPixel, so a rectangle may start at negative
    // coordinates.
    for (int yy = y; yy < y + height; ++yy)
        for (int xx = x; xx < x + width; ++xx)
            PutPixel(pic, xx, yy, index);
}

void Kit_FrameRect(KitPicture& pic, int x, int y, int width, int height, uint8_t index)
{
    // Four strips one pixel thick lie just inside the rectangle. The corners are painted twice
    // with the same index, which does no harm.
    Kit_FillRect(pic, x, y, width, 1, index);
    Kit_FillRect(pic, x, y + height - 1, width, 1, index);
    Kit_FillRect(pic, x, y, 1, height, index);
    Kit_FillRect(pic, x + width - 1, y, 1, height, index);
}

void Kit_DrawTextScaled(KitPicture& pic, int x, int y, const std::string& text, uint8_t index,
                        int factor)
{
    if (factor < 1)
        factor = 1;
    // Every byte moves on by one cell, drawn or not: a newline shows as the control box rather
    // than starting a new line, and a byte from 128 up leaves a gap. At factor 2 the third
    // character starts at x + 32.
    for (size_t i = 0; i < text.size(); ++i)
        DrawGlyph(pic, x + int(i) * 8 * factor, y, (unsigned char)text[i], index, factor);
}

void Kit_DrawText(KitPicture& pic, int x, int y, const std::string& text, uint8_t index)
{
    Kit_DrawTextScaled(pic, x, y, text, index, 1);
}

namespace {

// Full 8 x 8 cells for the character codes the engine draws as symbols rather than letters:
// the console's blinking cursor (10, 11), the menu cursor (12, with 13 blank for its blink,
// and 141 for the scripted menus), the brackets around the viewer's frags (16, 17) and the
// slider (128 left end, 129 middle, 130 right end, 131 knob). Rows of 8, '#' set.
struct SpecialGlyph {
    // The full character code, 0 to 255. The upper half is not folded onto the lower, so 12 and
    // 141 need an entry each although they share a shape.
    int code;
    const char* rows;
};
// The blank entry for 13 is needed: without it the code would fall through to DrawGlyph and show
// the control box.
const SpecialGlyph special_glyphs[] = {
    {10, "................................########################........"},
    {11, "................................................########........"},
    {12, "........##......####....######..####....##......................"},
    {13, "................................................................"},
    {16, "#####...#.......#.......#.......#.......#.......#.......#####..."},
    {17, "...#####.......#.......#.......#.......#.......#.......#...#####"},
    {128, "................#######.#.......#.......#######................."},
    {129, "................########................########................"},
    {130, "................######.......#........#.######.................."},
    {131, "..........####...######..######..######...####.................."},
    {141, "........##......####....######..####....##......................"},
};

// Null means that the code has no symbol of its own and the caller goes on to the text glyphs. A
// blank symbol still returns a string, so the two cases stay distinct.
const char* SpecialRows(int code)
{
    for (const SpecialGlyph& g : special_glyphs)
        if (g.code == code)
            return g.rows;
    return nullptr;
}

// Unlike DrawGlyph this uses all 64 pixels with no margin, so symbols in neighbouring cells can
// join up, as the slider pieces do. Position 20 in the string lands on column 4, row 2.
void DrawCell(KitPicture& pic, int x, int y, const char* rows, uint8_t index)
{
    for (int i = 0; i < 64 && rows[i]; ++i)
        if (rows[i] == '#')
            PutPixel(pic, x + i % 8, y + i / 8, index);
}

}  // namespace

KitPicture Kit_MakeCharsetPicture()
{
    KitPicture pic = Kit_SolidPicture(128, 128, 0);
    const uint8_t normal = uint8_t(Kit_RampColour(KIT_RAMP_GREY, 14));
    const uint8_t alternate = uint8_t(Kit_RampColour(KIT_RAMP_AMBER, 13));
    for (int c = 0; c < 256; ++c) {
        // Code 65 falls in column 1, row 4, so its cell starts at x 8, y 32.
        const int x = (c % 16) * 8, y = (c / 16) * 8;
        const uint8_t colour = c < 128 ? normal : alternate;
        // Symbols are looked up first, because the plain branch would draw the control box for
        // code 10 and nothing at all for 128, which masks to 0. Code 141 lies in the upper half
        // but keeps the normal colour, so that it matches 12.
        if (const char* rows = SpecialRows(c)) {
            DrawCell(pic, x, y, rows, c == 141 ? normal : colour);
        } else if ((c & 0x7f) >= 18 && (c & 0x7f) <= 27) {
            // The second digit set (code = digit character - 30), drawn in the alternate
            // colour so that counts stand out from plain text.
            DrawGlyph(pic, x, y, (unsigned char)('0' + (c & 0x7f) - 18), alternate, 1);
        } else {
            // The mask is needed because GlyphRows has no shapes from 128 up: code 193 becomes 65
            // and draws an 'A' in the alternate colour.
            DrawGlyph(pic, x, y, (unsigned char)(c & 0x7f), colour, 1);
        }
    }
    return pic;
}

KitImage Kit_PictureToImage(const KitPicture& pic, const KitPalette& palette, bool transparent_255)
{
    KitImage image;
    image.width = pic.width;
    image.height = pic.height;
    // The loop runs over the pixels present, not over width times height, so the result has a full
    // set of rows just when the source picture does.
    image.rgba.resize(pic.pixels.size() * 4);
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        const uint8_t index = pic.pixels[i];
        // Transparent pixels lose their colour as well as their alpha, so no palette colour is
        // left underneath. With the flag off, this index is looked up in the palette like the
        // others and comes out opaque.
        if (transparent_255 && index == KIT_TRANSPARENT_INDEX) {
            memset(&image.rgba[i * 4], 0, 4);
            continue;
        }
        image.rgba[i * 4 + 0] = palette.rgb[index * 3 + 0];
        image.rgba[i * 4 + 1] = palette.rgb[index * 3 + 1];
        image.rgba[i * 4 + 2] = palette.rgb[index * 3 + 2];
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

KitImage Kit_SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    KitImage image;
    image.width = width > 0 ? width : 0;
    image.height = height > 0 ? height : 0;
    // The size is a multiple of four by construction, so the loop below can write i + 3 without a
    // further check.
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = a;
    }
    return image;
}

KitImage Kit_GradientImage(int width, int height, uint8_t blue)
{
    KitImage image = Kit_SolidImage(width, height, 0, 0, blue);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            // Dividing by the size less one makes the last column reach exactly 255: at width 5,
            // column 2 gives 2 * 255 / 4 = 127. A size of 1 would divide by zero, so it takes 0
            // instead.
            p[0] = uint8_t(image.width > 1 ? x * 255 / (image.width - 1) : 0);
            p[1] = uint8_t(image.height > 1 ? y * 255 / (image.height - 1) : 0);
        }
    }
    return image;
}

// --- LMP ------------------------------------------------------------------------------------

std::vector<uint8_t> Kit_MakeLmp(const KitPicture& pic)
{
    // The file carries no palette, so whoever reads it must use the one the indexes were chosen
    // for. Nothing here compares the pixel count with width * height; pictures from the painters
    // above already agree.
    KitWriter w;
    w.i32(pic.width);
    w.i32(pic.height);
    w.raw(pic.pixels);
    return w.bytes;
}

// --- TGA ------------------------------------------------------------------------------------

namespace {

// One pixel as the file stores it: blue, green, red (, alpha).
void TgaPixel(KitWriter& w, const uint8_t* rgba, int bits)
{
    w.u8(rgba[2]);
    w.u8(rgba[1]);
    w.u8(rgba[0]);
    // At 24 bits the alpha is dropped, so transparency does not survive in such a file.
    if (bits == 32)
        w.u8(rgba[3]);
}

// Type 10 packets: runs of equal pixels as repeat packets, everything else as raw packets of
// up to 128 pixels. Packets run on across rows.
void TgaRunLength(KitWriter& w, const std::vector<const uint8_t*>& pixels, int bits)
{
    const int bytes = bits / 8;
    size_t i = 0;
    // Three bytes are compared at 24 bits and four at 32. Two pixels that differ in alpha alone
    // therefore share a run at 24 bits but not at 32.
    auto same = [&](size_t a, size_t b) { return memcmp(pixels[a], pixels[b], size_t(bytes)) == 0; };
    while (i < pixels.size()) {
        // A repeat packet stores its count less one in the low seven bits, hence the limit of 128:
        // two equal pixels give 0x81, and 128 give 0xFF.
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            w.u8(uint8_t(0x80 | (run - 1)));
            TgaPixel(w, pixels[i], bits);
            i += run;
            continue;
        }
        // Pixel i differs from the next one or is the last, so a raw packet holds at least one
        // pixel and the loop always advances. It stops before a pixel that begins an equal pair: A
        // B C C C becomes 0x01 A B, then 0x82 C.
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && same(i + raw, i + raw + 1)))
            ++raw;
        w.u8(uint8_t(raw - 1));
        for (size_t k = 0; k < raw; ++k)
            TgaPixel(w, pixels[i + k], bits);
        i += raw;
    }
}

}  // namespace

std::vector<uint8_t> Kit_MakeTga(const KitImage& image, const KitTgaOptions& options)
{
    // Anything but 24 is treated as 32.
    const int bits = options.bits == 24 ? 24 : 32;
    KitWriter w;
    // The length goes into a single byte, so the identification field may be at most 255
    // characters long. Its text follows the 18-byte header, ahead of the pixels.
    w.u8(uint8_t(options.id_field.size()));
    w.u8(options.colormap_type);
    // An explicit image type changes this byte alone. The pixel data is still coded according to
    // options.rle, so the two can be made to disagree on purpose.
    w.u8(uint8_t(options.image_type >= 0 ? options.image_type : (options.rle ? 10 : 2)));
    w.i16(0);  // colour-map first index
    // A colour-map type of 1 is only for refusal tests: the map itself is left empty, so the
    // header stays consistent with the bytes that follow.
    w.i16(0);
    w.u8(0);
    w.i16(0);  // x origin
    w.i16(0);  // y origin
    w.i16(int16_t(image.width));
    w.i16(int16_t(image.height));
    w.u8(uint8_t(bits));
    // 0xff stands for the default and so cannot be written as a value. The defaults leave the
    // origin bits clear, which in TGA means bottom left and matches the row order below.
    w.u8(options.attributes != 0xff ? options.attributes : uint8_t(bits == 32 ? 8 : 0));
    w.raw(options.id_field.data(), options.id_field.size());

    // The bottom row comes first in the file.
    std::vector<const uint8_t*> pixels;
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x)
            pixels.push_back(&image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4]);
    // The pointers refer into image.rgba and nothing is copied, so the image must stay unchanged
    // until both branches are done.
    if (options.rle) {
        TgaRunLength(w, pixels, bits);
    } else {
        for (const uint8_t* p : pixels)
            TgaPixel(w, p, bits);
    }
    return w.bytes;
}

// --- PCX ------------------------------------------------------------------------------------

std::vector<uint8_t> Kit_MakePcx(const KitPicture& pic, const KitPalette& palette, const KitPcxOptions& options)
{
    // The limits are inclusive, so a picture 320 wide stores 319. Zero is a valid override, which
    // is why the default is negative. An override changes the header fields alone, not the rows
    // written below.
    const int xmax = options.xmax >= 0 ? options.xmax : pic.width - 1;
    const int ymax = options.ymax >= 0 ? options.ymax : pic.height - 1;
    KitWriter w;
    w.u8(options.manufacturer);
    w.u8(options.version);
    w.u8(options.encoding);
    w.u8(options.bits_per_pixel);
    w.u16(0);  // xmin
    w.u16(0);  // ymin
    w.u16(uint16_t(xmax));
    w.u16(uint16_t(ymax));
    w.u16(72);  // horizontal resolution
    w.u16(72);
    w.pad(48);  // 16-colour palette, unused at 8 bits
    w.u8(0);    // reserved
    w.u8(1);    // colour planes
    // Bytes per line: the rows are coded with exactly width pixels and no pad byte, since the
    // loader decodes xmax + 1 pixels per row; the field says so too.
    w.u16(uint16_t(pic.width));
    w.u16(1);   // palette type: colour
    // The fields so far take 70 bytes, so this adds 58 to reach the fixed 128-byte header. A field
    // added above is absorbed here, as long as the total stays within 128.
    w.pad(128 - w.size());

    // Rows coded on their own: runs never cross the end of a row.
    for (int y = 0; y < pic.height; ++y) {
        const uint8_t* row = &pic.pixels[size_t(y) * size_t(pic.width)];
        int x = 0;
        while (x < pic.width) {
            // The count shares its byte with two marker bits, which leaves six bits and a longest
            // run of 63. Three bytes of 5 become C3 05, a lone 5 stays 05, and a lone C5 must
            // become C1 C5 or it would be read as a count.
            int run = 1;
            while (x + run < pic.width && run < 63 && row[x + run] == row[x])
                ++run;
            // A single byte below 0xC0 stands for itself; everything else needs a count.
            if (run > 1 || (row[x] & 0xC0) == 0xC0)
                w.u8(uint8_t(0xC0 | run));
            w.u8(row[x]);
            x += run;
        }
    }
    // Readers find the palette by counting back from the end of the file, with this marker 769
    // bytes before it, so nothing may be written after the palette.
    w.u8(12);  // marks the palette that follows
    w.raw(palette.rgb, KIT_PALETTE_BYTES);
    return w.bytes;
}

// --- PNG ------------------------------------------------------------------------------------

namespace {

// libpng hands over its output in pieces, so each call appends. The io pointer is the vector that
// Kit_MakePng registered with png_set_write_fn.
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// It has nothing to do, but must be passed: given a null flush function, libpng falls back to one
// that treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// The channel count is in samples per pixel. A palette picture has one, its index.
struct PngLayout {
    int colour_type;
    int channels;
};

// Looked up again after libpng's error jump is set rather than kept in a local across it.
PngLayout PngLayoutOf(KitPngKind kind)
{
    switch (kind) {
    case KIT_PNG_RGB: return {PNG_COLOR_TYPE_RGB, 3};
    case KIT_PNG_GREY: return {PNG_COLOR_TYPE_GRAY, 1};
    case KIT_PNG_GREY_ALPHA: return {PNG_COLOR_TYPE_GRAY_ALPHA, 2};
    case KIT_PNG_PALETTE: return {PNG_COLOR_TYPE_PALETTE, 1};
    default: return {PNG_COLOR_TYPE_RGB_ALPHA, 4};
    }
}

}  // namespace

// The whole image is first converted into rows in the file's layout, and libpng is started after
// that. The image must hold width * height * 4 bytes, since the row pointers are worked out from
// its size and not from what was converted.
std::vector<uint8_t> Kit_MakePng(const KitImage& image, const KitPngOptions& options)
{
    std::vector<uint8_t> out;
    // libpng refuses empty images, and the row pointers below need at least one byte per row.
    if (image.width <= 0 || image.height <= 0)
        return out;
    const int depth = options.bit_depth == 16 ? 16 : 8;

    const int channels = PngLayoutOf(options.kind).channels;

    // Rows in the file's own layout, built before libpng runs so that nothing owning memory
    // lives across its error jump.
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::vector<uint8_t> rows;
    const int sample_bytes = depth / 8;
    // An RGB row 10 pixels wide takes 10 * 3 * 2 = 60 bytes at 16 bits. Palette indexes are always
    // one byte, whatever depth was asked for.
    const size_t row_bytes = size_t(image.width) * size_t(channels) * size_t(options.kind == KIT_PNG_PALETTE ? 1 : sample_bytes);
    rows.reserve(row_bytes * size_t(image.height));
    std::map<uint32_t, int> palette_index;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        auto sample = [&](uint8_t v) {
            rows.push_back(v);
            if (sample_bytes == 2)
                rows.push_back(v);  // 16-bit sample v * 257, big-endian
        };
        // The weights add up to 256, so the shift brings white back to exactly 255. Pure red gives
        // 255 * 77 >> 8 = 76.
        const uint8_t grey = uint8_t((p[0] * 77 + p[1] * 151 + p[2] * 28) >> 8);
        switch (options.kind) {
        case KIT_PNG_RGBA: sample(p[0]); sample(p[1]); sample(p[2]); sample(p[3]); break;
        case KIT_PNG_RGB: sample(p[0]); sample(p[1]); sample(p[2]); break;
        case KIT_PNG_GREY: sample(grey); break;
        case KIT_PNG_GREY_ALPHA: sample(grey); sample(p[3]); break;
        case KIT_PNG_PALETTE: {
            // Alpha is part of the key, because transparency is stored per palette entry: one
            // colour at two alphas takes two entries.
            const uint32_t key = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            auto found = palette_index.find(key);
            if (found == palette_index.end()) {
                // The 257th distinct colour ends the work with an empty result, as an index has to
                // fit in one byte.
                if (palette.size() >= 256)
                    return out;
                // The index is taken before the colour is added, so it equals the slot the colour
                // is about to fill. palette and alphas must grow together.
                found = palette_index.emplace(key, int(palette.size())).first;
                palette.push_back(png_color{p[0], p[1], p[2]});
                alphas.push_back(p[3]);
            }
            rows.push_back(uint8_t(found->second));
            break;
        }
        }
    }
    // PNG allows palette images of at most 8 bits per index, so 16 bits gives an empty result too.
    if (options.kind == KIT_PNG_PALETTE && depth != 8)
        return out;
    // These point into rows, which must not grow from here on.
    std::vector<png_bytep> row_pointers(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        row_pointers[size_t(y)] = &rows[size_t(y) * row_bytes];

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first. When a later libpng call fails, control comes back here with a
    // non-zero value, and any bytes already collected are thrown away, so the caller never gets
    // half a file.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, PngWriteToVector, PngFlush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), depth,
                 PngLayoutOf(options.kind).colour_type,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its transparency must be set before png_write_info, which writes their
    // chunks.
    if (options.kind == KIT_PNG_PALETTE) {
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        bool any_alpha = false;
        for (png_byte a : alphas)
            any_alpha |= a != 255;
        // Transparency is written just when some entry is not opaque, so a fully opaque palette
        // image has no tRNS chunk.
        if (any_alpha)
            png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // png_write_image makes all the passes of an interlaced image itself, so one call serves both
    // layouts.
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// --- JPEG -----------------------------------------------------------------------------------

namespace {

// The manager must stay the first member: libjpeg keeps a pointer to it alone, and JpegErrorExit
// casts that pointer back to the whole struct.
struct KitJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg's own handler ends the program, and a replacement must not return to the library, so
// this one jumps back into Kit_MakeJpeg.
void JpegErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<KitJpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

std::vector<uint8_t> Kit_MakeJpeg(const KitImage& image, const KitJpegOptions& options)
{
    std::vector<uint8_t> out;
    if (image.width <= 0 || image.height <= 0)
        return out;
    std::vector<uint8_t> samples;
    // JPEG has no alpha, so a pixel gives three samples, or one in grey, using the same weights as
    // the PNG writer.
    samples.reserve(size_t(image.width) * size_t(image.height) * (options.grey ? 1 : 3));
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const uint8_t* p = &image.rgba[i];
        if (options.grey) {
            samples.push_back(uint8_t((p[0] * 77 + p[1] * 151 + p[2] * 28) >> 8));
        } else {
            samples.push_back(p[0]);
            samples.push_back(p[1]);
            samples.push_back(p[2]);
        }
    }

    jpeg_compress_struct cinfo;
    KitJpegError error;
    unsigned char* buffer = nullptr;
    unsigned long buffer_size = 0;
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // an error.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        return std::vector<uint8_t>();
    }
    jpeg_create_compress(&cinfo);
    // Starting from null and 0, libjpeg allocates the buffer itself and enlarges it as needed.
    // Freeing it is left to the caller, as jpeg_destroy_compress does not do so.
    jpeg_mem_dest(&cinfo, &buffer, &buffer_size);
    cinfo.image_width = JDIMENSION(image.width);
    cinfo.image_height = JDIMENSION(image.height);
    cinfo.input_components = options.grey ? 1 : 3;
    cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call. The quality
    // comes after it, or the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The component count is read back from the record: no local lives across the error jump.
    const size_t stride = size_t(image.width) * size_t(cinfo.input_components);
    // jpeg_write_scanlines advances next_scanline, which both selects the row and ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &samples[size_t(cinfo.next_scanline) * stride];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final once jpeg_finish_compress has run, and the bytes must be
    // copied out before the buffer is freed.
    out.assign(buffer, buffer + buffer_size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}
