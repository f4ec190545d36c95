// WAD2 and WAD3 libraries. "gfx.wad" (WAD2) is loaded whole onto the hunk and its pictures
// are looked up by name. WAD3 libraries named by foreign maps merge their directories into
// one table of texture slots; a texture is read from its library on demand and handed out as
// 32-bit RGBA. Every offset and size taken from a library is checked against the bytes that
// are really there before anything is read or converted.
// Depends on: the byte reader, the file system, memory (hunk), the debug allocator, the console.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int WAD_HEADER_BYTES = 12;
constexpr int WAD_LUMPINFO_BYTES = 32;
constexpr int WAD_NAME_BYTES = 16;
// Slots of the merged WAD3 texture table.
constexpr int MAX_WAD3_TEXTURES = 16384;
// Largest width or height accepted for a picture or texture.
constexpr int WAD_MAX_IMAGE_SIDE = 4096;
// Bytes of a mip texture header: name, width, height, four level offsets.
constexpr int MIPTEX_HEADER_BYTES = 40;

constexpr char WAD_TYPE_PIC = 'B';

// The size of the image a decoder returned last (a WAD3 texture here, an image file in the
// texture manager's loaders); the caller reads it right after the call.
extern int img_width;
extern int img_height;

// One directory entry, in host order with its name canonical (lower case, zero-padded).
struct WadLumpInfo {
    int32_t filepos;
    int32_t disksize;
    int32_t size;
    char type;
    char compression;
    char name[WAD_NAME_BYTES];
};

// The size of a WAD2 picture; its width*height palette indexes follow the 8 header bytes.
struct WadPicHeader {
    int32_t width;
    int32_t height;
};

// One slot of the merged WAD3 texture table; an empty name marks a free slot, and the first
// free slot ends every search. library indexes the open library the texture is read from.
struct WadTextureSlot {
    char name[WAD_NAME_BYTES];
    int library;
    int32_t filepos;
    int32_t disksize;
};

// Loads the WAD2 library (once, "gfx.wad", at start-up). Every problem is fatal.
void W_LoadWadFile(const char* path);
// The directory entry of a lump; missing is fatal.
WadLumpInfo* W_GetLumpinfo(const char* name);
// The lump's bytes inside the loaded library (W_GetLumpinfo(name)->size of them).
uint8_t* W_LumpData(const char* name);
// The same lookup under its older name.
inline uint8_t* W_GetLumpName(const char* name) { return W_LumpData(name); }
// Converts width and height from little-endian to host order.
void W_SwapPicHeader(WadPicHeader* header);
// Reads a picture's header from its first bytes and checks that the size is sane (both
// sides 1..4096) and that the pixels lie within the length. Returns 1 and fills out, else 0.
int W_ReadPicHeader(const uint8_t* bytes, int32_t length, WadPicHeader* out);
// The first 16 characters with 'A'..'Z' lowered, the rest zero.
void W_CanonName(const char* name, char out[WAD_NAME_BYTES]);

// Merges a WAD3 library's directory into the texture slots; a later library replaces an
// earlier library's texture of the same name. Problems are console messages.
void W_LoadTextureWadFile(const char* path, int complain);
// Reads a texture from its library as RGBA (free it with mss_deallocate); null when missing
// or corrupt. Sets the texture manager's image width and height.
uint8_t* W_GetTexture(const char* name);
// Converts a version-30 mip texture (with its palette after the mip levels) of length bytes
// to RGBA (free it with mss_deallocate); null when the texture does not fit its bytes.
uint8_t* W_MipToRGBA(const uint8_t* mip, int32_t length);

// The slot table, for the texture manager's listings.
extern WadTextureSlot wad_texture_slots[MAX_WAD3_TEXTURES];
