// Texture manager: the texture table with its identity test (identifier, CRC-16 of the
// pixels, size), the 8-bit and 32-bit uploads with scaling and mipmaps, the filter modes and
// their two commands, and the external-image search over folders, name prefixes and
// extensions (answered from the file system's index). The work buffers are shared module
// state: uploads must not nest.
// Depends on: CRC-16, the debug allocator, the file system, cvars and commands, the console,
// the system layer, the video driver (palette_rgba, vid_gl_context), the image decoders,
// OpenGL.
#include "render/gl_texman.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/crc.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mss.h"
#include "foundation/sys.h"
#include "render/image_loaders.h"
#include "render/png_loader.h"
#include "render/render_cvars.h"
#include "render/vid_state.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstring>


TextureRecord gl_texture_table[MAX_GL_TEXTURES];
int gl_texture_count;
int gl_next_texnum = 1;
int gl_filter_min = GL_LINEAR_MIPMAP_LINEAR;
int gl_filter_max = GL_LINEAR;
const GLUploadObserver* gl_upload_observer;

namespace {

const char* const kModule = "gl_texman";

struct FilterMode {
    const char* name;
    int minimize;
    int maximize;
};

const FilterMode kFilterModes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

// The scaled image with its mipmaps (halved in place), the image of a single-level upload,
// and the 8-bit conversion.
uint32_t upload_buffer[GL_MAX_UPLOAD_SIDE * GL_MAX_UPLOAD_SIDE];
uint32_t single_buffer[GL_MAX_UPLOAD_SIDE * GL_MAX_UPLOAD_SIDE];
uint32_t paletted_buffer[GL_PALETTED_BUFFER_PIXELS];
// The two resampled input rows GL_ScaleImage blends.
uint8_t scale_rows[2][GL_MAX_UPLOAD_SIDE * 4];

// Counters of the two renamings: a missing identifier and an identifier clash.
int unnamed_count;
int clash_count;
int table_full_reported;
int bound_texnum;

// Whether an upload's pixels are worth preparing: someone receives them.
bool UploadWanted() { return vid_gl_context || gl_upload_observer; }

void UploadLevel(int level, int components, int width, int height, const void* rgba)
{
    if (gl_upload_observer && gl_upload_observer->level)
        gl_upload_observer->level(bound_texnum, level, components, width, height,
                                  static_cast<const uint8_t*>(rgba));
    if (vid_gl_context)
        glTexImage2D(GL_TEXTURE_2D, level, components, width, height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
}

void SetFilters(int min_filter, int mag_filter)
{
    if (gl_upload_observer && gl_upload_observer->filters)
        gl_upload_observer->filters(bound_texnum, min_filter, mag_filter);
    if (vid_gl_context) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(min_filter));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(mag_filter));
    }
}

void ApplyFiltersToMipmapped()
{
    for (int i = 0; i < gl_texture_count; i++) {
        if (!gl_texture_table[i].mipmap)
            continue;
        GL_Bind(gl_texture_table[i].texnum);
        SetFilters(gl_filter_min, gl_filter_max);
    }
}

// Writes "%s_%i" of the identifier and a counter back into the caller's buffer. A long
// identifier gives way to the suffix, so the new name always differs from the old one and
// still fits the record's 63 characters.
void RenameIdentifier(char* identifier, const char* base, int counter)
{
    char suffix[16];
    int suffix_length = snprintf(suffix, sizeof suffix, "_%i", counter);
    char renamed[GL_TEXTURE_IDENT_SIZE];
    snprintf(renamed, sizeof renamed, "%.*s%s", GL_TEXTURE_IDENT_SIZE - 1 - suffix_length, base,
             suffix);
    memcpy(identifier, renamed, strlen(renamed) + 1);
}

}  // namespace

void GL_Bind(int texnum)
{
    bound_texnum = texnum;
    if (vid_gl_context)
        glBindTexture(GL_TEXTURE_2D, GLuint(texnum));
}

// --- scaling --------------------------------------------------------------------------------

void GL_ScaledSize(int width, int height, int* scaled_width, int* scaled_height)
{
    int limit = GL_MAX_UPLOAD_SIDE;
    // Before the 2-D start-up sets it from the driver, `gl_max_size` is 0: no limit of its own.
    int max_size = int(gl_max_size.value);
    if (max_size >= 1 && max_size < limit)
        limit = max_size;
    int w = 2, h = 2;
    while (w < width && w < GL_MAX_UPLOAD_SIDE)
        w <<= 1;
    while (h < height && h < GL_MAX_UPLOAD_SIDE)
        h <<= 1;
    *scaled_width = w < limit ? w : limit;
    *scaled_height = h < limit ? h : limit;
}

void GL_ScaleRow(const uint8_t* in, int in_width, uint8_t* out, int out_width)
{
    // 64-bit positions: a wide input times a wide output would overflow 32 bits.
    const int64_t step = int64_t(in_width) * 65536 / out_width;
    for (int i = 0; i < out_width; i++) {
        int64_t position = i * step;
        int p = int(position >> 16);
        int f = int(position & 0xffff);
        uint8_t* o = out + i * 4;
        if (p >= in_width - 1) {
            memcpy(o, in + size_t(in_width - 1) * 4, 4);
            continue;
        }
        const uint8_t* a = in + size_t(p) * 4;
        const uint8_t* b = a + 4;
        for (int c = 0; c < 4; c++)
            o[c] = uint8_t(a[c] + (((b[c] - a[c]) * f) >> 16));
    }
}

void GL_ScaleImage(const uint8_t* in, int in_width, int in_height, uint8_t* out, int out_width,
                   int out_height)
{
    if (in_width < 1 || in_height < 1 || out_width < 1 || out_height < 1 ||
        out_width > GL_MAX_UPLOAD_SIDE)
        return;
    const int64_t step = int64_t(in_height) * 65536 / out_height;
    const size_t in_row = size_t(in_width) * 4;
    const size_t out_row = size_t(out_width) * 4;
    // scale_rows[0] holds input row `cached`, scale_rows[1] row `cached` + 1.
    int cached = -2;
    for (int j = 0; j < out_height; j++) {
        int64_t position = j * step;
        int p = int(position >> 16);
        int f = int(position & 0xffff);
        uint8_t* o = out + size_t(j) * out_row;
        if (p >= in_height - 1) {
            GL_ScaleRow(in + size_t(in_height - 1) * in_row, in_width, o, out_width);
            continue;
        }
        if (p == cached + 1) {
            memcpy(scale_rows[0], scale_rows[1], out_row);
            GL_ScaleRow(in + size_t(p + 1) * in_row, in_width, scale_rows[1], out_width);
        } else if (p != cached) {
            GL_ScaleRow(in + size_t(p) * in_row, in_width, scale_rows[0], out_width);
            GL_ScaleRow(in + size_t(p + 1) * in_row, in_width, scale_rows[1], out_width);
        }
        cached = p;
        for (size_t k = 0; k < out_row; k++) {
            int a = scale_rows[0][k], b = scale_rows[1][k];
            o[k] = uint8_t(a + (((b - a) * f) >> 16));
        }
    }
}

void GL_HalveImage(uint8_t* data, int width, int height)
{
    // A side of 1 stays 1: its pixel stands for both of the pair, so a 1-wide or 1-high level
    // never reads beyond its own row or column.
    const int out_width = width > 1 ? width / 2 : 1;
    const int out_height = height > 1 ? height / 2 : 1;
    const int dx = width > 1 ? 4 : 0;
    const size_t dy = height > 1 ? size_t(width) * 4 : 0;
    uint8_t* out = data;
    for (int y = 0; y < out_height; y++) {
        const uint8_t* row = data + size_t(y) * (height > 1 ? 2 : 1) * size_t(width) * 4;
        for (int x = 0; x < out_width; x++) {
            const uint8_t* p = row + size_t(x) * (width > 1 ? 8 : 4);
            for (int c = 0; c < 4; c++)
                out[c] = uint8_t((p[c] + p[c + dx] + p[c + dy] + p[c + dy + dx]) >> 2);
            out += 4;
        }
    }
}

// --- uploads --------------------------------------------------------------------------------

void GL_UploadWithMipmaps(const uint8_t* data, int width, int height, int alpha)
{
    if (!UploadWanted())
        return;
    int scaled_width, scaled_height;
    GL_ScaledSize(width, height, &scaled_width, &scaled_height);
    const int components = alpha ? 4 : 3;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(upload_buffer);
    if (scaled_width == width && scaled_height == height)
        memcpy(buffer, data, size_t(width) * size_t(height) * 4);
    else
        GL_ScaleImage(data, width, height, buffer, scaled_width, scaled_height);
    UploadLevel(0, components, scaled_width, scaled_height, buffer);
    int level = 0;
    while (scaled_width > 1 || scaled_height > 1) {
        GL_HalveImage(buffer, scaled_width, scaled_height);
        scaled_width = scaled_width > 1 ? scaled_width / 2 : 1;
        scaled_height = scaled_height > 1 ? scaled_height / 2 : 1;
        UploadLevel(++level, components, scaled_width, scaled_height, buffer);
    }
    SetFilters(gl_filter_min, gl_filter_max);
}

void GL_UploadOneLevel(const uint8_t* data, int width, int height, int alpha)
{
    if (!UploadWanted())
        return;
    int scaled_width, scaled_height;
    GL_ScaledSize(width, height, &scaled_width, &scaled_height);
    const int components = alpha ? 4 : 3;
    const uint8_t* level = data;
    if (scaled_width != width || scaled_height != height) {
        uint8_t* buffer = reinterpret_cast<uint8_t*>(single_buffer);
        GL_ScaleImage(data, width, height, buffer, scaled_width, scaled_height);
        level = buffer;
    }
    UploadLevel(0, components, scaled_width, scaled_height, level);
    SetFilters(gl_filter_max, gl_filter_max);
}

int GL_PalettedToRGBA(const uint8_t* indexes, int count, uint32_t* out)
{
    int transparent = 0;
    for (int i = 0; i < count; i++) {
        int index = indexes[i];
        if (index == GL_TRANSPARENT_INDEX) {
            transparent = 1;
            out[i] = 0;
        } else {
            out[i] = palette_rgba[index];
        }
    }
    return transparent;
}

void GL_UploadPaletted(const uint8_t* data, int width, int height, int mipmap, int alpha)
{
    if (!UploadWanted())
        return;
    const int64_t count = int64_t(width) * height;
    // The fixed buffer holds 512 x 512; a larger 8-bit texture is converted whole in a block
    // of its own rather than written past the end of the buffer.
    uint32_t* rgba = paletted_buffer;
    if (count > GL_PALETTED_BUFFER_PIXELS) {
        rgba = static_cast<uint32_t*>(MSS_MALLOC(size_t(count) * 4, kModule));
        if (!rgba) {
            Console_Printf("GL_UploadPaletted: no memory for %i x %i\n", width, height);
            return;
        }
    }
    int transparent = GL_PalettedToRGBA(data, int(count), rgba);
    int use_alpha = alpha && transparent;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba);
    if (mipmap)
        GL_UploadWithMipmaps(bytes, width, height, use_alpha);
    else
        GL_UploadOneLevel(bytes, width, height, use_alpha);
    if (rgba != paletted_buffer)
        MSS_FREE(rgba, kModule);
}

// --- the texture table ----------------------------------------------------------------------

int GL_LoadTexture(char* identifier, int width, int height, const uint8_t* data, int mipmap,
                   int alpha, int bytes_per_pixel)
{
    if (bytes_per_pixel != 1 && bytes_per_pixel != 4)
        SysWin_FatalError("GL_LoadTexture: unknown bytesperpixel\n");
    if (!identifier[0]) {
        Console_Printf("GL_LoadTexture: no identifier\n");
        RenameIdentifier(identifier, "argh", unnamed_count++);
    }
    // Sizes come from files: checked before any size arithmetic, which is 64-bit.
    if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE ||
        int64_t(width) * height > GL_MAX_TEXTURE_PIXELS || !data) {
        Console_Printf("GL_LoadTexture: %.63s has a bad size (%i x %i)\n", identifier, width,
                       height);
        return 0;
    }
    const int64_t bytes = int64_t(width) * height * bytes_per_pixel;
    const uint16_t crc = CRC16_OfBlock(data, int(bytes));

    for (int i = 0; i < gl_texture_count; i++) {
        TextureRecord* record = &gl_texture_table[i];
        if (strncmp(record->identifier, identifier, GL_TEXTURE_IDENT_SIZE - 1) != 0)
            continue;
        if (record->crc == crc && record->width == width && record->height == height)
            return record->texnum;
        Console_DevPrintf("GL_LoadTexture: cache mismatch\n");
        char base[GL_TEXTURE_IDENT_SIZE];
        snprintf(base, sizeof base, "%s", identifier);
        RenameIdentifier(identifier, base, clash_count++);
        break;
    }

    const int texnum = gl_next_texnum++;
    if (gl_texture_count < MAX_GL_TEXTURES) {
        TextureRecord* record = &gl_texture_table[gl_texture_count++];
        memset(record, 0, sizeof *record);
        snprintf(record->identifier, sizeof record->identifier, "%s", identifier);
        record->texnum = texnum;
        record->crc = crc;
        record->width = width;
        record->height = height;
        record->mipmap = mipmap ? 1 : 0;
        record->bytesperpixel = bytes_per_pixel;
    } else if (!table_full_reported) {
        // A full table still gives working textures; they are only never found again and
        // never refiltered.
        table_full_reported = 1;
        Console_Printf("GL_LoadTexture: texture table full (%i), %.63s is not kept\n",
                       MAX_GL_TEXTURES, identifier);
    }

    if (sys_dedicated)
        return texnum;
    GL_Bind(texnum);
    if (bytes_per_pixel == 1)
        GL_UploadPaletted(data, width, height, mipmap, alpha);
    else if (mipmap)
        GL_UploadWithMipmaps(data, width, height, alpha);
    else
        GL_UploadOneLevel(data, width, height, alpha);
    return texnum;
}

void GL_ForgetAllTextures()
{
    for (int i = 0; i < gl_texture_count; i++) {
        const GLuint texnum = GLuint(gl_texture_table[i].texnum);
        if (vid_gl_context)
            glDeleteTextures(1, &texnum);
    }
    memset(gl_texture_table, 0, sizeof gl_texture_table);
    gl_texture_count = 0;
    table_full_reported = 0;
}

// --- filters --------------------------------------------------------------------------------

const char* GL_FilterName(int min_filter)
{
    for (const FilterMode& mode : kFilterModes) {
        if (mode.minimize == min_filter)
            return mode.name;
    }
    return nullptr;
}

void GL_FilterMode_f()
{
    if (Cmd_ArgCount() == 1) {
        const char* name = GL_FilterName(gl_filter_min);
        if (name)
            Console_Printf("%s\n", name);
        else
            Console_Printf("current filter is unknown???\n");
        return;
    }
    for (const FilterMode& mode : kFilterModes) {
        if (COM_CompareNoCase(mode.name, Cmd_ArgAt(1)) == 0) {
            gl_filter_min = mode.minimize;
            gl_filter_max = mode.maximize;
            ApplyFiltersToMipmapped();
            return;
        }
    }
    Console_Printf("bad filter name\n");
}

void GL_ResetTextures_f() { ApplyFiltersToMipmapped(); }

// --- external images ------------------------------------------------------------------------

namespace {

// Formats a path; false when it would not fit (the name is then not looked up at all rather
// than cut into the name of another file).
bool FormatImagePath(char* out, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
bool FormatImagePath(char* out, int size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(out, size_t(size), fmt, args);
    va_end(args);
    return length >= 0 && length < size;
}

const char* ThemeFolder()
{
    // Until the renderer's start-up registers it (and on a dedicated server) the record holds
    // its default, "textures".
    return gl_themefolder.text;
}

typedef uint8_t* (*ImageDecoder)(FILE* file, int length, const char* path);

struct ImageExtension {
    const char* extension;
    ImageDecoder decoder;
};

const ImageExtension kExtensions[] = {
    {"tga", LoadTGA},
    {"jpg", LoadJPGImage},
    {"pcx", LoadPCXImage},
    {"png", LoadPNGImage},
};

}  // namespace

namespace {

// The search below answers every name from the file system's index (COM_FindFileIndexed):
// of the dozens of names an image is looked for under, nearly none exist, and asking the disk
// for each one was most of a level's load. The public entries bring the index up to date
// once; these do not.

uint8_t* LoadImageOf(const char* path)
{
    if (debug_textures_open.value == 3)
        Console_Printf("LoadIMAGE?: '%s'\n", path);
    for (const ImageExtension& ext : kExtensions) {
        char name[MAX_OSPATH];
        if (!FormatImagePath(name, sizeof name, "%s.%s", path, ext.extension))
            return nullptr;
        FILE* file = nullptr;
        int length = COM_FindFileIndexed(name, nullptr, &file);
        if (length < 0 || !file)
            continue;
        return ext.decoder(file, length, name);
    }
    if (debug_textures_fail.value == 3)
        Console_Printf("LoadIMAGE: '%s' failed open\n", path);
    return nullptr;
}

uint8_t* SearchImageIn(const char* folder, const char* name)
{
    if (debug_textures_open.value == 2)
        Console_Printf("SearchIMAGE: '%s/%s'\n", folder, name);
    const char* const patterns[] = {"%s/classic_%s", "%s/brasmund_%s", "%s/progs/%s", "%s/%s"};
    char path[MAX_OSPATH];
    for (const char* pattern : patterns) {
        if (!FormatImagePath(path, sizeof path, pattern, folder, name))
            continue;
        if (uint8_t* pixels = LoadImageOf(path))
            return pixels;
    }
    if (uint8_t* pixels = LoadImageOf(name))
        return pixels;
    if (debug_textures_fail.value == 2)
        Console_Printf("SearchIMAGE: '%s/%s' not found has brasmund_ , classic_ , etc..\n", folder,
                       name);
    return nullptr;
}

}  // namespace

uint8_t* LoadIMAGE(const char* path)
{
    COM_RefreshIndex();
    return LoadImageOf(path);
}

uint8_t* SearchIMAGE(const char* folder, const char* name)
{
    COM_RefreshIndex();
    return SearchImageIn(folder, name);
}

uint8_t* loadimage(const char* name, int complain)
{
    if (debug_textures_open.value == 1)
        Console_Printf("loadimage: '%s'\n", name);
    char cut[MAX_OSPATH];
    const size_t cut_length = strcspn(name, ".");
    img_width = 0;
    img_height = 0;
    // A name too long for a path is not looked up at all: cut short it could name another file.
    if (cut_length >= sizeof cut)
        return nullptr;
    snprintf(cut, sizeof cut, "%.*s", int(cut_length), name);
    for (char* c = cut; *c; c++) {
        if (*c == '*')
            *c = '#';
    }
    const char* folder = ThemeFolder();
    uint8_t* pixels = nullptr;
    const char* slash = nullptr;
    for (const char* c = cut; *c; c++) {
        if (*c == '/' || *c == '\\')
            slash = c;
    }
    COM_RefreshIndex();
    if (slash)
        pixels = SearchImageIn(folder, slash + 1);
    if (!pixels)
        pixels = SearchImageIn(folder, cut);
    if (!pixels && (complain || debug_textures_fail.value == 1))
        Console_Printf("'%s' external texture not found\n", cut);
    return pixels;
}

int GL_LoadExternalTexture(const char* name, int complain, int mipmap)
{
    if (sys_dedicated)
        return 0;
    uint8_t* pixels = loadimage(name, complain);
    if (!pixels)
        return 0;
    const int width = img_width, height = img_height;
    int alpha = 0;
    for (int64_t i = 0; i < int64_t(width) * height; i++) {
        if (pixels[i * 4 + 3] < 255) {
            alpha = 1;
            break;
        }
    }
    char identifier[GL_TEXTURE_IDENT_SIZE];
    snprintf(identifier, sizeof identifier, "%s", name);
    int texnum = GL_LoadTexture(identifier, width, height, pixels, mipmap, alpha, 4);
    MSS_FREE(pixels, kModule);
    return texnum;
}
