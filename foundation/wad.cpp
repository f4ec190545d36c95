// WAD2 and WAD3 libraries (see wad.h).
#include "foundation/wad.h"

#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/mss.h"
#include "foundation/sys.h"
#include "foundation/zone.h"

#include <cstring>

WadTextureSlot wad_texture_slots[MAX_WAD3_TEXTURES];
int img_width;
int img_height;

namespace {

// Open WAD3 libraries. A library read again (a map loaded twice) keeps its one stream, and a
// stream is closed as soon as no slot reads from it any more.
constexpr int MAX_WAD3_LIBRARIES = 64;

struct Wad3Library {
    char path[MAX_OSPATH];
    FILE* stream;    // null: the entry is free
    int64_t base;    // where the library starts in its file (a pak member starts inside one)
    int64_t length;  // the library's bytes from base
    int slots_used;
};

Wad3Library wad3_libraries[MAX_WAD3_LIBRARIES];

// The loaded WAD2 library.
uint8_t* wad_base;
int32_t wad_length;
int wad_numlumps;
WadLumpInfo* wad_lumps;

int32_t ReadLE32(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

void WriteHost32(uint8_t* bytes, int32_t value)
{
    memcpy(bytes, &value, 4);
}

bool RangeInside(int64_t position, int64_t length, int64_t total)
{
    return position >= 0 && length >= 0 && position + length <= total;
}

void CloseLibrary(int index)
{
    Wad3Library* library = &wad3_libraries[index];
    if (library->stream)
        fclose(library->stream);
    library->stream = nullptr;
    library->slots_used = 0;
}

// The open library of that path, or a newly opened one; -1 when missing or no entry is free.
int OpenLibrary(const char* path, int complain)
{
    for (int i = 0; i < MAX_WAD3_LIBRARIES; i++)
        if (wad3_libraries[i].stream && strcmp(wad3_libraries[i].path, path) == 0)
            return i;
    int index = -1;
    for (int i = 0; i < MAX_WAD3_LIBRARIES && index < 0; i++)
        if (!wad3_libraries[i].stream)
            index = i;
    if (index < 0) {
        Console_Printf("W_LoadTextureWadFile: too many texture libraries open, %s skipped\n", path);
        return -1;
    }
    if (strlen(path) >= sizeof wad3_libraries[index].path)
        return -1;
    FILE* stream;
    int length = COM_OpenStream(path, &stream);
    if (!stream) {
        if (complain)
            Console_Printf("W_LoadTextureWadFile: couldn't find %s\n", path);
        return -1;
    }
    Wad3Library* library = &wad3_libraries[index];
    strcpy(library->path, path);
    library->stream = stream;
    library->base = ftell(stream);
    library->length = length;
    library->slots_used = 0;
    return index;
}

// Reads count bytes at offset of the library; false when they are not all inside it.
bool ReadLibrary(Wad3Library* library, int64_t offset, void* out, int64_t count)
{
    if (!RangeInside(offset, count, library->length))
        return false;
    if (fseek(library->stream, long(library->base + offset), SEEK_SET) != 0)
        return false;
    return fread(out, 1, size_t(count), library->stream) == size_t(count);
}

void MergeEntry(int library_index, const uint8_t* raw, bool* table_full)
{
    char name[WAD_NAME_BYTES];
    char raw_name[WAD_NAME_BYTES + 1];
    memcpy(raw_name, raw + 16, WAD_NAME_BYTES);
    raw_name[WAD_NAME_BYTES] = 0;
    W_CanonName(raw_name, name);

    int slot = 0;
    while (slot < MAX_WAD3_TEXTURES && wad_texture_slots[slot].name[0] &&
           memcmp(wad_texture_slots[slot].name, name, WAD_NAME_BYTES) != 0)
        slot++;
    if (slot >= MAX_WAD3_TEXTURES) {
        *table_full = true;
        return;
    }
    WadTextureSlot* entry = &wad_texture_slots[slot];
    if (entry->name[0] && entry->library != library_index) {
        Wad3Library* previous = &wad3_libraries[entry->library];
        if (--previous->slots_used <= 0)
            CloseLibrary(entry->library);
    }
    if (!entry->name[0] || entry->library != library_index)
        wad3_libraries[library_index].slots_used++;
    memcpy(entry->name, name, WAD_NAME_BYTES);
    entry->library = library_index;
    entry->filepos = ReadLE32(raw);
    entry->disksize = ReadLE32(raw + 4);
}

} // namespace

void W_LoadWadFile(const char* path)
{
    uint8_t* data = COM_LoadToHunk(path);
    if (!data)
        SysWin_FatalError("W_LoadWadFile: couldn't load %s", path);
    int32_t length = com_filesize;
    if (length < WAD_HEADER_BYTES || memcmp(data, "WAD2", 4) != 0)
        SysWin_FatalError("Wad file %s doesn't have WAD2 id\n", path);

    int32_t numlumps = ReadLE32(data + 4);
    int32_t infotableofs = ReadLE32(data + 8);
    if (numlumps < 0 || !RangeInside(infotableofs, int64_t(numlumps) * WAD_LUMPINFO_BYTES, length))
        SysWin_FatalError("W_LoadWadFile: %s has a directory outside the file", path);

    WadLumpInfo* lumps = static_cast<WadLumpInfo*>(
        Hunk_AllocName(int64_t(sizeof(WadLumpInfo)) * (numlumps > 0 ? numlumps : 1), "wadinfo"));
    for (int i = 0; i < numlumps; i++) {
        const uint8_t* raw = data + infotableofs + i * WAD_LUMPINFO_BYTES;
        WadLumpInfo* lump = &lumps[i];
        lump->filepos = ReadLE32(raw);
        lump->disksize = ReadLE32(raw + 4);
        lump->size = ReadLE32(raw + 8);
        lump->type = char(raw[12]);
        lump->compression = char(raw[13]);
        char raw_name[WAD_NAME_BYTES + 1];
        memcpy(raw_name, raw + 16, WAD_NAME_BYTES);
        raw_name[WAD_NAME_BYTES] = 0;
        W_CanonName(raw_name, lump->name);
        if (!RangeInside(lump->filepos, lump->size, length))
            SysWin_FatalError("W_LoadWadFile: lump %s lies outside %s", raw_name, path);
        if (lump->type == WAD_TYPE_PIC) {
            WadPicHeader header;
            if (!W_ReadPicHeader(data + lump->filepos, lump->size, &header))
                SysWin_FatalError("W_LoadWadFile: picture %s in %s is corrupt", raw_name, path);
            WriteHost32(data + lump->filepos, header.width);
            WriteHost32(data + lump->filepos + 4, header.height);
        }
    }
    wad_base = data;
    wad_length = length;
    wad_numlumps = numlumps;
    wad_lumps = lumps;
}

WadLumpInfo* W_GetLumpinfo(const char* name)
{
    char clean[WAD_NAME_BYTES];
    W_CanonName(name, clean);
    for (int i = 0; i < wad_numlumps; i++)
        if (memcmp(wad_lumps[i].name, clean, WAD_NAME_BYTES) == 0)
            return &wad_lumps[i];
    SysWin_FatalError("W_GetLumpinfo: %s not found", name);
}

uint8_t* W_LumpData(const char* name)
{
    return wad_base + W_GetLumpinfo(name)->filepos;
}

void W_SwapPicHeader(WadPicHeader* header)
{
    uint8_t bytes[4];
    memcpy(bytes, &header->width, 4);
    header->width = ReadLE32(bytes);
    memcpy(bytes, &header->height, 4);
    header->height = ReadLE32(bytes);
}

int W_ReadPicHeader(const uint8_t* bytes, int32_t length, WadPicHeader* out)
{
    if (!bytes || length < 8)
        return 0;
    int32_t width = ReadLE32(bytes);
    int32_t height = ReadLE32(bytes + 4);
    if (width <= 0 || height <= 0 || width > WAD_MAX_IMAGE_SIDE || height > WAD_MAX_IMAGE_SIDE)
        return 0;
    if (8 + int64_t(width) * height > length)
        return 0;
    out->width = width;
    out->height = height;
    return 1;
}

void W_CanonName(const char* name, char out[WAD_NAME_BYTES])
{
    int i = 0;
    for (; i < WAD_NAME_BYTES && name[i]; i++)
        out[i] = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + ('a' - 'A')) : name[i];
    for (; i < WAD_NAME_BYTES; i++)
        out[i] = 0;
}

void W_LoadTextureWadFile(const char* path, int complain)
{
    int index = OpenLibrary(path, complain);
    if (index < 0)
        return;
    Wad3Library* library = &wad3_libraries[index];
    auto give_up = [&]() {
        if (library->slots_used <= 0)
            CloseLibrary(index);
    };

    uint8_t header[WAD_HEADER_BYTES];
    if (!ReadLibrary(library, 0, header, WAD_HEADER_BYTES)) {
        Console_Printf("W_LoadTextureWadFile: unable to read wad header");
        give_up();
        return;
    }
    if (memcmp(header, "WAD3", 4) != 0)
        Console_Printf("W_LoadTextureWadFile: Wad file %s doesn't have WAD3 id\n", path);
    int32_t numlumps = ReadLE32(header + 4);
    int32_t infotableofs = ReadLE32(header + 8);
    if (numlumps < 1 || numlumps > MAX_WAD3_TEXTURES) {
        Console_Printf("W_LoadTextureWadFile: invalid number of lumps (%i)\n", numlumps);
        give_up();
        return;
    }
    int64_t table_bytes = int64_t(numlumps) * WAD_LUMPINFO_BYTES;
    if (!RangeInside(infotableofs, table_bytes, library->length)) {
        Console_Printf("W_LoadTextureWadFile: unable to seek to lump table");
        give_up();
        return;
    }
    uint8_t* table = static_cast<uint8_t*>(MSS_MALLOC(size_t(table_bytes), "wad"));
    if (!table) {
        Console_Printf("W_LoadTextureWadFile: unable to allocate temporary memory for lump table");
        give_up();
        return;
    }
    if (!ReadLibrary(library, infotableofs, table, table_bytes)) {
        Console_Printf("W_LoadTextureWadFile: unable to read lump table");
        MSS_FREE(table, "wad");
        give_up();
        return;
    }

    bool table_full = false;
    for (int i = 0; i < numlumps && !table_full; i++) {
        const uint8_t* raw = table + i * WAD_LUMPINFO_BYTES;
        // A texture outside its library could only ever read another file's bytes.
        if (!RangeInside(ReadLE32(raw), ReadLE32(raw + 4), library->length)) {
            Console_DevPrintf("W_LoadTextureWadFile: lump %i of %s lies outside it\n", i, path);
            continue;
        }
        MergeEntry(index, raw, &table_full);
    }
    MSS_FREE(table, "wad");
    give_up();
}

uint8_t* W_GetTexture(const char* name)
{
    char clean[WAD_NAME_BYTES];
    W_CanonName(name, clean);
    for (int slot = 0; slot < MAX_WAD3_TEXTURES && wad_texture_slots[slot].name[0]; slot++) {
        WadTextureSlot* entry = &wad_texture_slots[slot];
        if (memcmp(entry->name, clean, WAD_NAME_BYTES) != 0)
            continue;
        Wad3Library* library = &wad3_libraries[entry->library];
        if (!library->stream || entry->disksize <= 0) {
            Console_Printf("W_GetTexture: corrupt WAD3 file");
            return nullptr;
        }
        uint8_t* raw = static_cast<uint8_t*>(MSS_MALLOC(size_t(entry->disksize), "wad"));
        if (!raw)
            return nullptr;
        if (!ReadLibrary(library, entry->filepos, raw, entry->disksize)) {
            MSS_FREE(raw, "wad");
            Console_Printf("W_GetTexture: corrupt WAD3 file");
            return nullptr;
        }
        uint8_t* image = W_MipToRGBA(raw, entry->disksize);
        MSS_FREE(raw, "wad");
        return image;
    }
    img_width = 0;
    img_height = 0;
    return nullptr;
}

uint8_t* W_MipToRGBA(const uint8_t* mip, int32_t length)
{
    if (!mip || length < MIPTEX_HEADER_BYTES)
        return nullptr;
    int32_t width = ReadLE32(mip + 16);
    int32_t height = ReadLE32(mip + 20);
    int32_t level0 = ReadLE32(mip + 24);
    if (width <= 0 || height <= 0 || width > WAD_MAX_IMAGE_SIDE || height > WAD_MAX_IMAGE_SIDE)
        return nullptr;
    int64_t pixels = int64_t(width) * height;
    // The palette follows all four levels and its 2-byte count.
    int64_t palette = int64_t(level0) + pixels * 85 / 64 + 2;
    if (!RangeInside(level0, pixels, length) || !RangeInside(palette, 768, length))
        return nullptr;
    uint8_t* image = static_cast<uint8_t*>(MSS_MALLOC(size_t(pixels) * 4, "wad"));
    if (!image)
        return nullptr;
    img_width = width;
    img_height = height;
    bool transparent = mip[0] == '{';
    const uint8_t* indexes = mip + level0;
    const uint8_t* colours = mip + palette;
    for (int64_t i = 0; i < pixels; i++) {
        uint8_t index = indexes[i];
        uint8_t* out = image + i * 4;
        if (transparent && index == 255) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        out[0] = colours[index * 3];
        out[1] = colours[index * 3 + 1];
        out[2] = colours[index * 3 + 2];
        out[3] = 255;
    }
    return image;
}
