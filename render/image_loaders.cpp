// TGA, PCX and JPEG decoders over a whole file held in memory. Every count and size taken
// from a header is checked against the bytes left and against IMAGE_MAX_SIDE before a buffer
// is sized; runs are cut at the end of their row (PCX) or of the image (TGA).
// Depends on: the byte reader, the debug allocator, the console, the host (recoverable TGA
// error), libjpeg.
#include "render/image_loaders.h"

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/wad.h"  // img_width, img_height

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>

namespace {

// Module tag given to the debug allocator with the blocks made and released here; the decoders
// hand the same tag to Image_AllocPixels and to the MSS_FREE that undoes it.
const char* const kModule = "image_loaders";

bool SideInRange(int side) { return side >= 1 && side <= IMAGE_MAX_SIDE; }

// Run at the start of each decode, so every early return leaves 0 x 0. The real size is stored
// only once the whole image has been decoded.
void ClearImageSize()
{
    img_width = 0;
    img_height = 0;
}

}  // namespace

// Takes over the file: apart from a null one, it is closed on every path, so the caller must not
// touch it again. A length of 0 is accepted and gives a block holding just the zero byte, which
// leaves the decoders to refuse it.
uint8_t* Image_ReadFile(FILE* file, int length, const char* path)
{
    if (!file)
        return nullptr;
    if (length < 0 || length > IMAGE_MAX_FILE_BYTES) {
        Console_Printf("%s: file size %i is out of range\n", path, length);
        fclose(file);
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(MSS_MALLOC(size_t(length) + 1, kModule));
    if (!bytes) {
        Console_Printf("%s: no memory for the file\n", path);
        fclose(file);
        return nullptr;
    }
    // An empty file skips fread and counts as 0 bytes read, which matches its length below.
    size_t got = length ? fread(bytes, 1, size_t(length), file) : 0;
    fclose(file);
    if (got != size_t(length)) {
        Console_Printf("%s: file is shorter than its directory says\n", path);
        MSS_FREE(bytes, kModule);
        return nullptr;
    }
    bytes[length] = 0;
    return bytes;
}

// The product is taken in size_t and not checked here, so callers must limit both sides first. At
// the largest side it is 4096 * 4096 * 4 = 67108864 bytes.
uint8_t* Image_AllocPixels(int width, int height, const char* module)
{
    return static_cast<uint8_t*>(mss_allocate(size_t(width) * size_t(height) * 4, MSS_METHOD_MALLOC,
                                              module, MSS_UNKNOWN_FUNCTION, __LINE__));
}

// --- TGA ------------------------------------------------------------------------------------

namespace {

enum TgaRefusal {
    TGA_DECODED,
    TGA_NOT_TRUECOLOUR,  // image type other than 2 and 10
    TGA_NOT_24_OR_32,    // colour-mapped, or a pixel size other than 24 and 32
    TGA_BROKEN,          // size or data out of range (already reported)
};

// Stores the file-order pixel `index` (bottom row first) at its place in the top-first block.
void PutTgaPixel(uint8_t* pixels, int width, int height, int index, const uint8_t* bgra,
                 int bytes)
{
    // Turns the bottom-first row into a top-first one. In a 4 x 3 image, index 5 is column 1 of
    // file row 1, so row = 3 - 1 - 1 = 1 and the byte offset is (1 * 4 + 1) * 4 = 20; index 0
    // lands in row 2, at offset 32.
    int row = height - 1 - index / width;
    uint8_t* out = pixels + (size_t(row) * size_t(width) + size_t(index % width)) * 4;
    // The file holds blue, green, red, so the outer two swap places. Without a fourth byte the
    // pixel is made opaque.
    out[0] = bgra[2];
    out[1] = bgra[1];
    out[2] = bgra[0];
    out[3] = bytes == 4 ? bgra[3] : 255;
}

// Unpacks run-length packets until every pixel is written, or returns false when the data ends
// first; the caller then releases the pixels. Each packet yields at least one pixel, so the loop
// always advances.
bool ReadTgaRuns(ByteReader& r, uint8_t* pixels, int width, int height, int bytes)
{
    const int total = width * height;
    int index = 0;
    while (index < total) {
        const int packet = r.u8();
        if (r.bad)
            return false;
        // The low seven bits hold the count less one, the top bit the kind. 0x83 repeats the next
        // pixel value 4 times; 0x03 is followed by 4 separate pixels.
        int count = (packet & 0x7f) + 1;
        // A packet may carry on into the next row, but never past the last pixel.
        if (count > total - index)
            count = total - index;
        if (packet & 0x80) {
            const uint8_t* value = r.take(bytes);
            if (!value)
                return false;
            for (int i = 0; i < count; i++)
                PutTgaPixel(pixels, width, height, index++, value, bytes);
        } else {
            // The count is already cut to the pixels left, so only the bytes that will be used
            // have to be present.
            const uint8_t* run = r.take(int64_t(count) * bytes);
            if (!run)
                return false;
            for (int i = 0; i < count; i++)
                PutTgaPixel(pixels, width, height, index++, run + i * bytes, bytes);
        }
    }
    return true;
}

// Decodes without ever raising a host error: the reason goes into `refusal`, and the caller
// decides what to do with it. It starts as TGA_BROKEN, so a return that sets nothing else means a
// message has been printed; the two unsupported kinds return silently.
uint8_t* DecodeTga(const uint8_t* data, int length, const char* path, TgaRefusal* refusal)
{
    ClearImageSize();
    *refusal = TGA_BROKEN;
    ByteReader r(data, length);
    const int id_length = r.u8();
    const int colormap_type = r.u8();
    const int image_type = r.u8();
    // Passes over the colour map specification (5 bytes) and the image origin (4 bytes), which
    // puts the reader at offset 12, where the width is stored.
    r.skip(9);
    const int width = r.u16();
    const int height = r.u16();
    const int pixel_size = r.u8();
    r.skip(1);
    if (r.bad) {
        Console_Printf("LoadTGA: %s is too short for its header\n", path);
        return nullptr;
    }
    if (image_type != 2 && image_type != 10) {
        *refusal = TGA_NOT_TRUECOLOUR;
        return nullptr;
    }
    if (colormap_type != 0 || (pixel_size != 24 && pixel_size != 32)) {
        *refusal = TGA_NOT_24_OR_32;
        return nullptr;
    }
    if (!SideInRange(width) || !SideInRange(height)) {
        Console_Printf("LoadTGA: %s has a bad size (%i x %i)\n", path, width, height);
        return nullptr;
    }
    // The identification field lies between the header and the pixels. With colour maps already
    // refused, pixel data follows it directly.
    if (!r.skip(id_length)) {
        Console_Printf("LoadTGA: %s is truncated\n", path);
        return nullptr;
    }
    const int bytes = pixel_size / 8;
    // Uncompressed data has a known size, so a short file is refused before allocating. For
    // packets the shortage shows only during unpacking, which is why that path below has pixels to
    // release.
    if (image_type == 2 && !r.holds(int64_t(width) * height, bytes)) {
        Console_Printf("LoadTGA: %s is truncated\n", path);
        return nullptr;
    }
    uint8_t* pixels = Image_AllocPixels(width, height, kModule);
    if (!pixels) {
        Console_Printf("LoadTGA: no memory for %s\n", path);
        return nullptr;
    }
    if (image_type == 2) {
        const uint8_t* in = r.take(int64_t(width) * height * bytes);
        for (int i = 0; i < width * height; i++)
            PutTgaPixel(pixels, width, height, i, in + int64_t(i) * bytes, bytes);
    } else if (!ReadTgaRuns(r, pixels, width, height, bytes)) {
        Console_Printf("LoadTGA: %s is truncated\n", path);
        MSS_FREE(pixels, kModule);
        return nullptr;
    }
    img_width = width;
    img_height = height;
    *refusal = TGA_DECODED;
    return pixels;
}

// The two refusals that abort whatever asked for the image.
void RaiseTgaRefusal(TgaRefusal refusal, const char* path)
{
    // TGA_DECODED and TGA_BROKEN pass both tests, and the caller goes on to return its pixels or
    // null.
    if (refusal == TGA_NOT_TRUECOLOUR)
        Host_Error("LoadTGA: %s Only type 2 and 10 targa RGB images supported\n", path);
    if (refusal == TGA_NOT_24_OR_32)
        Host_Error("LoadTGA: %s Only 32 or 24 bit images supported (no colormaps)\n", path);
}

}  // namespace

// When the refusal is raised there are no pixels to release, because DecodeTga turns those images
// away before it allocates.
uint8_t* Image_DecodeTGA(const uint8_t* data, int length, const char* path)
{
    TgaRefusal refusal;
    uint8_t* pixels = DecodeTga(data, length, path, &refusal);
    RaiseTgaRefusal(refusal, path);
    return pixels;
}

// Drops the reason, so an unsupported type or depth returns null with no message printed here.
uint8_t* Image_DecodeTGAOrRefuse(const uint8_t* data, int length, const char* path)
{
    TgaRefusal refusal;
    return DecodeTga(data, length, path, &refusal);
}

uint8_t* LoadTGA(FILE* file, int length, const char* path)
{
    ClearImageSize();
    uint8_t* bytes = Image_ReadFile(file, length, path);
    if (!bytes)
        return nullptr;
    TgaRefusal refusal;
    uint8_t* pixels = DecodeTga(bytes, length, path, &refusal);
    // Released before the refusal is raised, since Host_Error does not come back to this function
    // and the buffer would leak.
    MSS_FREE(bytes, kModule);
    RaiseTgaRefusal(refusal, path);
    return pixels;
}

// --- PCX ------------------------------------------------------------------------------------

uint8_t* Image_DecodePCX(const uint8_t* data, int length, const char* path)
{
    ClearImageSize();
    const ByteReader file(data, length);
    // The header is read through a copy, so `file` stays at the start and the sub-ranges below can
    // use offsets from the beginning of the file.
    ByteReader header = file;
    const int manufacturer = header.u8();
    const int version = header.u8();
    const int encoding = header.u8();
    const int bits = header.u8();
    header.skip(4);
    const int xmax = header.u16();
    const int ymax = header.u16();
    // At least 128 + 768 = 896 bytes are needed, which keeps both sub-ranges below from having a
    // negative offset or length. At exactly 896 the run data is empty and the first read fails.
    const bool whole = length >= PCX_HEADER_BYTES + PCX_PALETTE_BYTES && !header.bad;
    if (!whole || manufacturer != 10 || version != 5 || encoding != 1 || bits != 8 ||
        xmax > PCX_MAX_COORD || ymax > PCX_MAX_COORD) {
        Console_Printf("%s Bad pcx file\n", path);
        return nullptr;
    }
    // The header stores the last coordinate, not the count: an xmax of 319 means 320 pixels.
    const int width = xmax + 1, height = ymax + 1;
    // The last 768 bytes are 256 RGB triples, so the highest index, 255, ends at byte 255 * 3 + 2
    // = 767.
    const uint8_t* palette = file.sub(length - PCX_PALETTE_BYTES, PCX_PALETTE_BYTES).data;
    // The runs lie between the header and the palette; they never reach into it.
    ByteReader r = file.sub(PCX_HEADER_BYTES, length - PCX_HEADER_BYTES - PCX_PALETTE_BYTES);
    uint8_t* pixels = Image_AllocPixels(width, height, kModule);
    if (!pixels) {
        Console_Printf("%s Bad pcx file\n", path);
        return nullptr;
    }
    for (int y = 0; y < height; y++) {
        uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
        int x = 0;
        while (x < width) {
            const int code = r.u8();
            int value = code, count = 1;
            // Two set top bits mark a run: 0xC5 0x20 writes index 0x20 five times, while 0x20
            // alone writes it once. Indexes from 0xC0 up therefore need a run even for one pixel.
            // 0xC0 gives a run of zero, which writes nothing but still uses up two bytes, so the
            // loop cannot stall.
            if ((code & 0xc0) == 0xc0) {
                count = code & 0x3f;
                value = r.u8();
            }
            if (r.bad) {
                Console_Printf("%s Bad pcx file\n", path);
                MSS_FREE(pixels, kModule);
                return nullptr;
            }
            // A run is cut at the end of its row.
            if (count > width - x)
                count = width - x;
            for (int i = 0; i < count; i++, x++) {
                uint8_t* out = row + x * 4;
                out[0] = palette[value * 3];
                out[1] = palette[value * 3 + 1];
                out[2] = palette[value * 3 + 2];
                out[3] = 255;
            }
        }
    }
    img_width = width;
    img_height = height;
    return pixels;
}

uint8_t* LoadPCXImage(FILE* file, int length, const char* path)
{
    ClearImageSize();
    uint8_t* bytes = Image_ReadFile(file, length, path);
    if (!bytes)
        return nullptr;
    uint8_t* pixels = Image_DecodePCX(bytes, length, path);
    MSS_FREE(bytes, kModule);
    return pixels;
}

// --- JPEG -----------------------------------------------------------------------------------

namespace {

// libjpeg's error manager, extended with the jump back into the one load that failed and the
// pixel block to release when it does.
struct JpegErrors {
    // Must stay the first member: libjpeg keeps only a pointer to the manager, and JpegErrorExit
    // casts it back to the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    // Set only while a decode owns an unfinished block, null otherwise.
    uint8_t* pixels;
};

// libjpeg requires that this handler not return, so it jumps to the setjmp in DecodeJpegInto,
// which must still be running.
void JpegErrorExit(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    longjmp(errors->jump, 1);
}

// Warnings (corrupt data the library could work around) go to the developer console only.
void JpegOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    Console_DevPrintf("libjpeg: %s\n", text);
}

// The body of the decode; no object with a destructor lives here, since an error jumps out.
uint8_t* DecodeJpegInto(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data,
                        int length, const char* path)
{
    // Has to precede the first libjpeg call. It returns 0 when set and 1 after a failure. The
    // pixel pointer is kept in `errors`, not in a local, because a local changed after setjmp has
    // no reliable value after the jump.
    if (setjmp(errors->jump)) {
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(reinterpret_cast<j_common_ptr>(info), text);
        Console_Printf("%s: bad jpeg file (%s)\n", path, text);
        if (errors->pixels)
            MSS_FREE(errors->pixels, kModule);
        errors->pixels = nullptr;
        return nullptr;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    jpeg_read_header(info, TRUE);
    if (!SideInRange(int(info->image_width)) || !SideInRange(int(info->image_height))) {
        Console_Printf("%s: bad jpeg size (%u x %u)\n", path, info->image_width, info->image_height);
        return nullptr;
    }
    // Goes between reading the header, which sets the defaults, and starting the decompressor,
    // which acts on them. A conversion libjpeg does not offer ends in the error jump.
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    if (info->output_components != 3) {
        Console_DevPrintf("Invalid JPEG Format file %s\n", path);
        return nullptr;
    }
    const int width = int(info->output_width), height = int(info->output_height);
    if (!SideInRange(width) || !SideInRange(height)) {
        Console_Printf("%s: bad jpeg size (%i x %i)\n", path, width, height);
        return nullptr;
    }
    // Stored in `errors` at once, so that an error in any later libjpeg call can release it.
    errors->pixels = Image_AllocPixels(width, height, kModule);
    if (!errors->pixels) {
        Console_Printf("%s: no memory for the image\n", path);
        return nullptr;
    }
    // The scanline buffer belongs to the decompressor and goes with it.
    JSAMPARRAY line = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                 JDIMENSION(width * 3), 1);
    while (int(info->output_scanline) < height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        int y = int(info->output_scanline);
        if (jpeg_read_scanlines(info, line, 1) != 1)
            break;
        uint8_t* out = errors->pixels + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; x++) {
            out[x * 4] = line[0][x * 3];
            out[x * 4 + 1] = line[0][x * 3 + 1];
            out[x * 4 + 2] = line[0][x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    // This can still fail, for example when the loop stopped with rows missing, so the pixels stay
    // with `errors` until it returns; only then do they pass to the caller.
    jpeg_finish_decompress(info);
    uint8_t* pixels = errors->pixels;
    errors->pixels = nullptr;
    img_width = width;
    img_height = height;
    return pixels;
}

}  // namespace

uint8_t* Image_DecodeJPG(const uint8_t* data, int length, const char* path)
{
    ClearImageSize();
    if (length <= 0)
        return nullptr;
    jpeg_decompress_struct info;
    JpegErrors errors;
    memset(&info, 0, sizeof info);
    memset(&errors, 0, sizeof errors);
    // Fills in the whole manager with defaults, so the two handlers must be replaced after it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegOutputMessage;
    uint8_t* pixels = DecodeJpegInto(&info, &errors, data, length, path);
    // Needed on every outcome, as DecodeJpegInto returns without destroying the decompressor; it
    // also frees the scanline buffer.
    jpeg_destroy_decompress(&info);
    if (!pixels) {
        ClearImageSize();
        if (errors.pixels)
            MSS_FREE(errors.pixels, kModule);
    }
    return pixels;
}

uint8_t* LoadJPGImage(FILE* file, int length, const char* path)
{
    ClearImageSize();
    uint8_t* bytes = Image_ReadFile(file, length, path);
    if (!bytes)
        return nullptr;
    uint8_t* pixels = Image_DecodeJPG(bytes, length, path);
    // The decoder reads straight from this buffer, so it can go only after the decode has ended.
    MSS_FREE(bytes, kModule);
    return pixels;
}
