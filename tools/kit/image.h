// Pictures and image files for the content kit.
// KitPicture is an 8-bit picture of palette indexes, KitImage a true-colour RGBA one; both
// are stored top row first. Writers: the raw picture file (".lmp": int32 width, int32 height,
// then the indexes), TGA (types 2 and 10, 24 or 32 bits, bottom row first as the loader
// reads it), PCX (version 5, run-length coded, 8 bits, palette in the last 768 bytes), PNG and
// JPEG (through libpng and libjpeg). Each has an options struct for the broken or unusual
// files that loader tests need. Also a few picture painters, our own 8 x 8 character set and
// the 128 x 128 "conchars" sheet built from it.
#pragma once

#include "tools/kit/palette.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height palette indexes, top row first
};

struct KitImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// --- painting -------------------------------------------------------------------------------
KitPicture Kit_SolidPicture(int width, int height, uint8_t index);
// Squares of `cell` pixels alternating between two indexes, starting with `a` at the top left.
KitPicture Kit_CheckerPicture(int width, int height, uint8_t a, uint8_t b, int cell);
// Fills a rectangle, clipped to the picture.
void Kit_FillRect(KitPicture& pic, int x, int y, int width, int height, uint8_t index);
// A one-pixel border of the given index.
void Kit_FrameRect(KitPicture& pic, int x, int y, int width, int height, uint8_t index);
// Draws text with the kit's character set, 8 pixels per character, clipped to the picture.
// Lower-case letters use the capital shapes.
void Kit_DrawText(KitPicture& pic, int x, int y, const std::string& text, uint8_t index);
// Scaled by an integer factor (each glyph pixel becomes factor x factor pixels).
void Kit_DrawTextScaled(KitPicture& pic, int x, int y, const std::string& text, uint8_t index,
                        int factor);
// The 128 x 128 character sheet: 16 x 16 cells of 8 x 8, character c at column c % 16, row
// c / 16; background index 0 (which the engine makes transparent); characters 128..255 repeat
// 0..127 in the alternate colour.
KitPicture Kit_MakeCharsetPicture();

KitImage Kit_PictureToImage(const KitPicture& pic, const KitPalette& palette = Kit_DefaultPalette(),
                            bool transparent_255 = true);
KitImage Kit_SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// A smooth test pattern: red grows left to right, green top to bottom, blue constant.
KitImage Kit_GradientImage(int width, int height, uint8_t blue = 64);

// --- files ----------------------------------------------------------------------------------
// Raw picture file (also the payload of a WAD picture lump).
std::vector<uint8_t> Kit_MakeLmp(const KitPicture& pic);

struct KitTgaOptions {
    int bits = 32;               // 24 or 32
    bool rle = false;            // type 10 instead of type 2
    int image_type = -1;         // when >= 0, written instead (an unsupported type)
    uint8_t colormap_type = 0;   // 1 makes a colour-mapped header the loader refuses
    std::string id_field{};      // identification field the loader must skip
    uint8_t attributes = 0xff;   // 0xff: alpha bits (8 for 32-bit, 0 for 24-bit)
};
std::vector<uint8_t> Kit_MakeTga(const KitImage& image, const KitTgaOptions& options = {});

struct KitPcxOptions {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bits_per_pixel = 8;
    int xmax = -1;  // when >= 0, written instead of width - 1 (pixel data still as given)
    int ymax = -1;
};
std::vector<uint8_t> Kit_MakePcx(const KitPicture& pic, const KitPalette& palette = Kit_DefaultPalette(),
                                 const KitPcxOptions& options = {});

enum KitPngKind {
    KIT_PNG_RGBA = 0,
    KIT_PNG_RGB,
    KIT_PNG_GREY,
    KIT_PNG_GREY_ALPHA,
    KIT_PNG_PALETTE,  // the image's colours must number 256 or fewer
};
struct KitPngOptions {
    KitPngKind kind = KIT_PNG_RGBA;
    int bit_depth = 8;  // 8 or 16 (16 is refused by the engine)
    bool interlaced = false;
};
// An empty vector when libpng fails (for instance a palette image of too many colours).
std::vector<uint8_t> Kit_MakePng(const KitImage& image, const KitPngOptions& options = {});

struct KitJpegOptions {
    int quality = 90;
    bool grey = false;  // one component
};
std::vector<uint8_t> Kit_MakeJpeg(const KitImage& image, const KitJpegOptions& options = {});
