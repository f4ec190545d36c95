// PNG decoder through libpng from a memory buffer. One read state is kept while it runs: the
// file's bytes and read position, the header fields, the row length and channel count after
// the expansions, the pixel block and the row pointers into it. A libpng error jumps back to
// the load, which releases whatever the state holds.
// Depends on: the byte reader, image_loaders (file reading, limits), the debug allocator, the
// console, libpng.
#include "render/png_loader.h"

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "foundation/mss.h"
#include "foundation/wad.h"  // img_width, img_height
#include "render/image_loaders.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace {

const char* const kModule = "png_loader";
constexpr int PNG_SIGNATURE_BYTES = 4;

struct PngReadState {
    ByteReader file;
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int colour_type;
    int interlace;
    int compression;
    int filter;
    size_t row_bytes;
    int channels;
    uint8_t* pixels;
    png_bytep* rows;
};

// Copies from the buffer at the read position; a read past the end fails the decode.
void PngReadFromBuffer(png_structp png, png_bytep out, png_size_t count)
{
    PngReadState* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // A count beyond what an int64_t holds is refused like any other read past the end.
    const int64_t wanted = count <= size_t(INT64_MAX) ? int64_t(count) : -1;
    const uint8_t* in = state->file.take(wanted);
    if (!in)
        png_error(png, "read past the end of the file");
    memcpy(out, in, count);
}

void PngError(png_structp png, png_const_charp message)
{
    Console_DevPrintf("libpng: %s\n", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp message) { Console_DevPrintf("libpng: %s\n", message); }

// Asks for every expansion that brings the image to 8-bit RGBA.
void PngRequestRGBA(png_structp png, png_infop info, const PngReadState& state)
{
    if (state.colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (state.colour_type == PNG_COLOR_TYPE_GRAY || state.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (state.bit_depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    bool has_transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (has_transparency)
        png_set_tRNS_to_alpha(png);
    if (state.bit_depth <= 8 && !(state.colour_type & PNG_COLOR_MASK_ALPHA) && !has_transparency)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (state.bit_depth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
}

// The decode itself; no object with a destructor lives here, since an error jumps out.
uint8_t* DecodeWithState(png_structp png, png_infop info, PngReadState* state, const char* path)
{
    if (setjmp(png_jmpbuf(png))) {
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    png_set_read_fn(png, state, PngReadFromBuffer);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_read_info(png, info);
    png_get_IHDR(png, info, &state->width, &state->height, &state->bit_depth, &state->colour_type,
                 &state->interlace, &state->compression, &state->filter);
    PngRequestRGBA(png, info, *state);
    png_read_update_info(png, info);
    state->row_bytes = png_get_rowbytes(png, info);
    state->channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8) {
        Console_Printf("Bad png color depth: %s\n", path);
        return nullptr;
    }
    if (state->width < 1 || state->height < 1 || state->width > png_uint_32(IMAGE_MAX_SIDE) ||
        state->height > png_uint_32(IMAGE_MAX_SIDE) || state->channels != 4 ||
        state->row_bytes != size_t(state->width) * 4) {
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    state->pixels = Image_AllocPixels(int(state->width), int(state->height), kModule);
    state->rows = static_cast<png_bytep*>(MSS_MALLOC(sizeof(png_bytep) * state->height, kModule));
    if (!state->pixels || !state->rows) {
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    for (png_uint_32 y = 0; y < state->height; y++)
        state->rows[y] = state->pixels + size_t(y) * state->row_bytes;
    png_read_image(png, state->rows);
    png_read_end(png, nullptr);
    uint8_t* pixels = state->pixels;
    state->pixels = nullptr;
    return pixels;
}

}  // namespace

uint8_t* Image_DecodePNG(const uint8_t* data, int length, const char* path)
{
    img_width = 0;
    img_height = 0;
    // Not a PNG at all: no image and no message.
    if (length < PNG_SIGNATURE_BYTES || png_sig_cmp(data, 0, PNG_SIGNATURE_BYTES) != 0)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) {
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    PngReadState state{};
    state.file = ByteReader(data, length);
    uint8_t* pixels = DecodeWithState(png, info, &state, path);
    png_destroy_read_struct(&png, &info, nullptr);
    if (state.rows)
        MSS_FREE(state.rows, kModule);
    if (state.pixels)
        MSS_FREE(state.pixels, kModule);
    if (pixels) {
        img_width = int(state.width);
        img_height = int(state.height);
    }
    return pixels;
}

uint8_t* LoadPNGImage(FILE* file, int length, const char* path)
{
    img_width = 0;
    img_height = 0;
    uint8_t* bytes = Image_ReadFile(file, length, path);
    if (!bytes) {
        // The one message a file that cannot be held in memory gets.
        Console_Printf("Bad png file %s\n", path);
        return nullptr;
    }
    uint8_t* pixels = Image_DecodePNG(bytes, length, path);
    MSS_FREE(bytes, "png_loader");
    return pixels;
}
