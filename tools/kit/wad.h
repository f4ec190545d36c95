// WAD2 and WAD3 libraries for the content kit: a 12-byte header (magic, lump count, directory
// offset), the lumps, then the directory of 32-byte entries (file position, disk size, size,
// type, compression, 2 pad bytes, 16-byte zero-padded name).
// WAD2 "gfx.wad" holds 2-D pictures (type 'B': int32 width, int32 height, indexes) and raw
// lumps such as "conchars" (128 x 128 indexes, no header). WAD3 libraries hold mip textures
// with their own palette. Kit_MakeMipTex also gives the mip-texture record without a palette
// that classic maps store inside themselves.
// Broken libraries for loader tests come from KitWadOptions or from editing the bytes.
#pragma once

#include "tools/kit/image.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int KIT_WAD_HEADER_SIZE = 12;
constexpr int KIT_WAD_ENTRY_SIZE = 32;
constexpr int KIT_WAD_NAME_SIZE = 16;
constexpr uint8_t KIT_WAD_TYPE_RAW = '@';
constexpr uint8_t KIT_WAD_TYPE_PIC = 'B';
constexpr uint8_t KIT_WAD_TYPE_MIPTEX = 'C';
constexpr int KIT_MIPTEX_HEADER_SIZE = 40;  // name, width, height, four offsets
constexpr int KIT_MIP_LEVELS = 4;

struct KitWadLump {
    std::string name;  // cut to 16 bytes
    uint8_t type = KIT_WAD_TYPE_RAW;
    std::vector<uint8_t> data;
};

struct KitWadOptions {
    char magic[4] = {'W', 'A', 'D', '2'};
    int32_t lump_count = -1;        // when >= 0, written instead of the true count
    int32_t directory_offset = -1;  // when >= 0, written instead of the true offset
};

std::vector<uint8_t> Kit_MakeWad(const std::vector<KitWadLump>& lumps, const KitWadOptions& options = {});
// Same with the magic "WAD3".
std::vector<uint8_t> Kit_MakeWad3(const std::vector<KitWadLump>& lumps, KitWadOptions options = {});

// A picture lump (type 'B').
KitWadLump Kit_WadPicture(const std::string& name, const KitPicture& pic);
// A raw lump (the character sheet "conchars" is one).
KitWadLump Kit_WadRaw(const std::string& name, const std::vector<uint8_t>& data);

struct KitMipTex {
    std::string name;  // cut to 16 bytes; a leading '{' makes index 255 transparent in WAD3
    KitPicture picture;  // level 0; width and height should be multiples of 8
    KitPalette palette = Kit_DefaultPalette();  // written only with_palette
};
// The mip-texture record: 40-byte header, four levels (each halving by 2 x 2 point sampling;
// padded so that the levels take width*height*85/64 bytes), then, with_palette, a 2-byte
// palette count (256), 768 palette bytes and 2 pad bytes.
std::vector<uint8_t> Kit_MakeMipTex(const KitMipTex& tex, bool with_palette);
// A WAD3 texture lump.
KitWadLump Kit_Wad3Texture(const KitMipTex& tex);

// The whole "gfx.wad" the engine needs to start and draw its 2-D layer: "conchars", the
// status-bar, face, digit, weapon, item and screen pictures (plain generated art of the usual
// sizes), the "disc", "backtile", "ram", "net" and "turtle" pictures, with the expansion
// pictures too when `expansions` is set.
std::vector<KitWadLump> Kit_StandardGfxLumps(bool expansions = true);
