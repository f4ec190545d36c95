// Texture manager: every OpenGL texture of the program is registered here by an identifier
// and uploaded from 8-bit palette pixels or 32-bit RGBA pixels. A texture asked for again
// with the same identifier, pixel checksum and size gets its earlier number back, and the
// table remembers what was uploaded so the filters can be changed later. The same unit finds
// external true-colour images by folder, name prefix and extension (the decoders are in
// image_loaders.h and png_loader.h).
// Until the video driver has a context (dedicated server, tests) the records are still kept
// and numbers handed out, but nothing reaches OpenGL.
// Depends on: CRC-16, the debug allocator, the file system, cvars and commands, the console,
// the system layer (fatal errors), the video driver (palette, context flag), OpenGL.
#pragma once

#include <cstdint>

#include "foundation/wad.h"  // img_width, img_height: the size of the image decoded last

// Bytes of a texture identifier buffer (63 characters and the zero): GL_LoadTexture may
// rename the identifier in the caller's buffer.
constexpr int GL_TEXTURE_IDENT_SIZE = 64;
constexpr int MAX_GL_TEXTURES = 2048;
// Uploads are never larger than this a side, whatever `gl_max_size` says.
constexpr int GL_MAX_UPLOAD_SIDE = 1024;
// Pixels of the 8-bit conversion buffer; larger 8-bit textures get a buffer of their own.
constexpr int GL_PALETTED_BUFFER_PIXELS = 262144;
// The palette index drawn transparent.
constexpr int GL_TRANSPARENT_INDEX = 255;
// The largest texture GL_LoadTexture accepts, in pixels (sides are checked one by one too).
constexpr int64_t GL_MAX_TEXTURE_PIXELS = int64_t(4096) * 4096;

struct TextureRecord {
    int width;
    int height;
    int texnum;         // the GL texture number
    int bytesperpixel;  // 1 or 4
    char identifier[GL_TEXTURE_IDENT_SIZE];
    int mipmap;         // 1 when uploaded with mipmaps
    uint16_t crc;       // CRC-16 of the pixels
};

extern TextureRecord gl_texture_table[MAX_GL_TEXTURES];
extern int gl_texture_count;
// The next GL texture number (starts at 1); other modules take numbers from it too, and a
// number once given is never given again.
extern int gl_next_texnum;
// The current minifying and magnifying filters (GL enum values).
extern int gl_filter_min;
extern int gl_filter_max;

// Registers and uploads a texture (bytes per pixel 1 or 4); an identical earlier upload
// (identifier, pixel checksum, size) gives its number again. 0 for a size out of range.
int GL_LoadTexture(char* identifier, int width, int height, const uint8_t* data, int mipmap,
                   int alpha, int bytes_per_pixel);
// Forgets every record of the table and deletes its GL textures, so that the next upload of
// any identifier is a first one. Numbers once given are still never given again; whatever
// still holds one of them draws untextured until it is loaded again. The game never calls
// it (the table lives for the whole run): it measures and tests a cold level load.
void GL_ForgetAllTextures();
// An external image for the name, uploaded; 0 when none (or on a dedicated server).
int GL_LoadExternalTexture(const char* name, int complain, int mipmap);
// The external-image search: RGBA pixels (release with mss_deallocate) of img_width x
// img_height, or null.
uint8_t* loadimage(const char* name, int complain);
// The five name prefixes tried in one folder.
uint8_t* SearchIMAGE(const char* folder, const char* name);
// The four extensions tried for a path without extension; the first file that exists is
// decoded and its result returned, even when it does not decode.
uint8_t* LoadIMAGE(const char* path);

// Console commands "gl_texturemode" [name] and "resetTextures" (registered by the 2-D
// drawing start-up).
void GL_FilterMode_f();
void GL_ResetTextures_f();
// The filter table's name of a minifying filter, or null.
const char* GL_FilterName(int min_filter);

// The uploads behind GL_LoadTexture, for the texture bound last. RGBA pixels for the first
// two; palette indexes for the third.
void GL_UploadWithMipmaps(const uint8_t* data, int width, int height, int alpha);
void GL_UploadOneLevel(const uint8_t* data, int width, int height, int alpha);
void GL_UploadPaletted(const uint8_t* data, int width, int height, int mipmap, int alpha);

// The size an image is uploaded at: each side the next power of two from 2, then no more
// than `gl_max_size` (when set) and GL_MAX_UPLOAD_SIDE.
void GL_ScaledSize(int width, int height, int* scaled_width, int* scaled_height);
// Palette indexes to video-palette colours (index 255 all zero); 1 when any index was 255.
int GL_PalettedToRGBA(const uint8_t* indexes, int count, uint32_t* out);
// Bilinear resampling in 16.16 fixed point (RGBA bytes). The output is at most
// GL_MAX_UPLOAD_SIDE wide.
void GL_ScaleImage(const uint8_t* in, int in_width, int in_height, uint8_t* out, int out_width,
                   int out_height);
void GL_ScaleRow(const uint8_t* in, int in_width, uint8_t* out, int out_width);
// In place: each side halves, but not below 1; each output pixel averages a 2 x 2 block.
void GL_HalveImage(uint8_t* data, int width, int height);

// Binds a texture number (when there is a context).
void GL_Bind(int texnum);

// Sees every level and filter change an upload would hand to OpenGL, whether or not there is
// a context (tests watch sizes and formats here). Both null normally.
struct GLUploadObserver {
    void (*level)(int texnum, int level, int components, int width, int height,
                  const uint8_t* rgba);
    void (*filters)(int texnum, int min_filter, int mag_filter);
};
extern const GLUploadObserver* gl_upload_observer;
