// WAD2 and WAD3 libraries (see wad.h).
#include "foundation/wad.h"

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/mss.h"
#include "foundation/sys.h"
#include "foundation/zone.h"

#include <cstring>

// Two kinds of texture library are served here in different ways. A WAD2 library is loaded whole
// onto the hunk, checked lump by lump, and then searched by name, with its pictures used in place.
// A WAD3 library keeps an open stream: loading it merges its directory into wad_texture_slots, and
// W_GetTexture later reads one texture through that stream and has W_MipToRGBA convert it. Names
// pass through W_CanonName before they are stored or searched, so a plain 16-byte compare is
// enough. Each open library counts the slots that point at it, and that count decides when its
// stream is closed.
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
    // Taken from the stream position right after opening, and added to each offset in ReadLibrary,
    // so directory offsets stay relative to the library.
    int64_t base;    // where the library starts in its file (a pak member starts inside one)
    int64_t length;  // the library's bytes from base
    // How many texture slots name this entry in their library field. MergeEntry keeps it in step
    // as slots are filled or taken over; at zero the stream may be closed.
    int slots_used;
};

Wad3Library wad3_libraries[MAX_WAD3_LIBRARIES];

// The loaded WAD2 library.
uint8_t* wad_base;
int32_t wad_length;
int wad_numlumps;
WadLumpInfo* wad_lumps;

// Goes through memcpy because a lump may start at an offset that is not aligned for a 32-bit
// store.
void WriteHost32(uint8_t* bytes, int32_t value)
{
    memcpy(bytes, &value, 4);
}

// One directory entry as the library holds it; the name is cut to its 16 bytes and ended.
struct WadEntry {
    int32_t filepos;
    int32_t disksize;
    int32_t size;
    char type;
    char compression;
    char raw_name[WAD_NAME_BYTES + 1];
};

// The next WAD_LUMPINFO_BYTES of the directory; the caller has checked they are there.
WadEntry ReadEntry(ByteReader* directory)
{
    // Splitting off the full 32 bytes first moves the directory on by exactly one entry, whatever
    // is read from the piece: 4+4+4+1+1, 2 skipped, then 16 of name.
    ByteReader raw = directory->split(WAD_LUMPINFO_BYTES);
    // The zeroed struct supplies the 17th name byte, so a name that fills all 16 bytes is still
    // terminated for W_CanonName and the messages.
    WadEntry entry = {};
    entry.filepos = raw.i32();
    entry.disksize = raw.i32();
    entry.size = raw.i32();
    entry.type = char(raw.u8());
    entry.compression = char(raw.u8());
    raw.skip(2);
    const uint8_t* name = raw.take(WAD_NAME_BYTES);
    if (name)
        memcpy(entry.raw_name, name, WAD_NAME_BYTES);
    return entry;
}

// A null stream is what marks an entry free, so the path may stay behind: OpenLibrary compares
// paths only where a stream is open.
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
    // Open libraries are searched before a free entry is looked for, so loading the same path
    // again works even when all 64 entries are taken.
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
    // Must be read before any seek, because only the position left by the opening tells where a
    // pak member begins.
    library->base = ftell(stream);
    library->length = length;
    library->slots_used = 0;
    return index;
}

// Reads count bytes at offset of the library; false when they are not all inside it.
bool ReadLibrary(Wad3Library* library, int64_t offset, void* out, int64_t count)
{
    // For a member of a pak, a read past the library's end would still succeed and return a
    // neighbour's bytes, so the range is tested against the library's length and not left to
    // fread.
    if (!Bytes_RangeInside(offset, count, library->length))
        return false;
    if (fseek(library->stream, long(library->base + offset), SEEK_SET) != 0)
        return false;
    return fread(out, 1, size_t(count), library->stream) == size_t(count);
}

// Puts one entry into the slot that already has its name, or else into the first free slot. Sets
// table_full, and stores nothing, when neither exists.
void MergeEntry(int library_index, const WadEntry& raw, bool* table_full)
{
    char name[WAD_NAME_BYTES];
    W_CanonName(raw.raw_name, name);

    int slot = 0;
    while (slot < MAX_WAD3_TEXTURES && wad_texture_slots[slot].name[0] &&
           memcmp(wad_texture_slots[slot].name, name, WAD_NAME_BYTES) != 0)
        slot++;
    if (slot >= MAX_WAD3_TEXTURES) {
        *table_full = true;
        return;
    }
    WadTextureSlot* entry = &wad_texture_slots[slot];
    // The slot is being taken over from another library, which loses one user and is closed with
    // its last one. If library 0 holds a single slot and library 1 brings the same name, library 0
    // drops to 0 and its stream closes.
    if (entry->name[0] && entry->library != library_index) {
        Wad3Library* previous = &wad3_libraries[entry->library];
        if (--previous->slots_used <= 0)
            CloseLibrary(entry->library);
    }
    // A name repeated within one library overwrites its own slot and must not be counted twice, or
    // the count would never return to zero.
    if (!entry->name[0] || entry->library != library_index)
        wad3_libraries[library_index].slots_used++;
    memcpy(entry->name, name, WAD_NAME_BYTES);
    entry->library = library_index;
    entry->filepos = raw.filepos;
    entry->disksize = raw.disksize;
}

} // namespace

void W_LoadWadFile(const char* path)
{
    uint8_t* data = COM_LoadToHunk(path);
    if (!data)
        SysWin_FatalError("W_LoadWadFile: couldn't load %s", path);
    // com_filesize describes the latest load, so it is copied before another file operation can
    // change it.
    int32_t length = com_filesize;
    if (length < WAD_HEADER_BYTES || memcmp(data, "WAD2", 4) != 0)
        SysWin_FatalError("Wad file %s doesn't have WAD2 id\n", path);

    const ByteReader file(data, length);
    ByteReader header = file;
    header.skip(4);
    int32_t numlumps = header.i32();
    int32_t infotableofs = header.i32();
    ByteReader directory = file.sub(infotableofs, numlumps, WAD_LUMPINFO_BYTES);
    if (directory.bad)
        SysWin_FatalError("W_LoadWadFile: %s has a directory outside the file", path);

    // An empty directory still gets room for one entry. The hunk block lies above the file's data
    // and is not freed here, since wad_lumps keeps pointing into it.
    WadLumpInfo* lumps = static_cast<WadLumpInfo*>(
        Hunk_AllocName(int64_t(sizeof(WadLumpInfo)) * (numlumps > 0 ? numlumps : 1), "wadinfo"));
    for (int i = 0; i < numlumps; i++) {
        const WadEntry raw = ReadEntry(&directory);
        WadLumpInfo* lump = &lumps[i];
        lump->filepos = raw.filepos;
        lump->disksize = raw.disksize;
        lump->size = raw.size;
        lump->type = raw.type;
        lump->compression = raw.compression;
        W_CanonName(raw.raw_name, lump->name);
        // The check uses size rather than disksize, because callers of W_LumpData are told to
        // expect size bytes at filepos.
        const ByteReader bytes = file.sub(lump->filepos, lump->size);
        if (bytes.bad)
            SysWin_FatalError("W_LoadWadFile: lump %s lies outside %s", raw.raw_name, path);
        if (lump->type == WAD_TYPE_PIC) {
            WadPicHeader picture;
            if (!W_ReadPicHeader(bytes.data, lump->size, &picture))
                SysWin_FatalError("W_LoadWadFile: picture %s in %s is corrupt", raw.raw_name, path);
            // Pictures are used in place: their header is turned to host order once.
            WriteHost32(data + lump->filepos, picture.width);
            WriteHost32(data + lump->filepos + 4, picture.height);
        }
    }
    wad_base = data;
    wad_length = length;
    wad_numlumps = numlumps;
    wad_lumps = lumps;
}

// Before W_LoadWadFile has run the count is 0, so every name ends in the fatal error. Since that
// does not return, callers need no null test. With duplicate names the first entry wins.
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

// Not for pictures of the loaded WAD2 library: W_LoadWadFile has already converted them, and a
// second conversion on a big-endian host would swap them back.
void W_SwapPicHeader(WadPicHeader* header)
{
    uint8_t bytes[8];
    memcpy(bytes, &header->width, 4);
    memcpy(bytes + 4, &header->height, 4);
    ByteReader r(bytes, sizeof bytes);
    header->width = r.i32();
    header->height = r.i32();
}

int W_ReadPicHeader(const uint8_t* bytes, int32_t length, WadPicHeader* out)
{
    if (!bytes)
        return 0;
    ByteReader r(bytes, length);
    int32_t width = r.i32();
    int32_t height = r.i32();
    if (r.bad)
        return 0;
    if (width <= 0 || height <= 0 || width > WAD_MAX_IMAGE_SIDE || height > WAD_MAX_IMAGE_SIDE)
        return 0;
    // The product is formed in 64 bits and compared with what is left after the 8 header bytes: a
    // 320 by 200 picture needs 64000 more, so a length of at least 64008.
    if (!r.has(int64_t(width) * height))
        return 0;
    out->width = width;
    out->height = height;
    return 1;
}

// A name of 16 or more characters leaves no terminator in out, so results are compared with memcmp
// and not as strings. "SKY1" becomes "sky1" and twelve zero bytes.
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
    // Closes the library unless slots still read from it, so a failed reload leaves an earlier
    // successful load usable. It also runs at the normal end, for a library whose entries were all
    // skipped.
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
    ByteReader fields(header + 4, WAD_HEADER_BYTES - 4);
    int32_t numlumps = fields.i32();
    int32_t infotableofs = fields.i32();
    // The upper limit also bounds the temporary table: 16384 entries of 32 bytes are 524288 bytes.
    if (numlumps < 1 || numlumps > MAX_WAD3_TEXTURES) {
        Console_Printf("W_LoadTextureWadFile: invalid number of lumps (%i)\n", numlumps);
        give_up();
        return;
    }
    int64_t table_bytes = int64_t(numlumps) * WAD_LUMPINFO_BYTES;
    if (!Bytes_RangeInside(infotableofs, table_bytes, library->length)) {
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
    ByteReader directory(table, table_bytes);
    for (int i = 0; i < numlumps && !table_full; i++) {
        const WadEntry raw = ReadEntry(&directory);
        // A texture outside its library could only ever read another file's bytes.
        if (!Bytes_RangeInside(raw.filepos, raw.disksize, library->length)) {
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
    // Slots are filled from the front and not emptied again, so the first empty name means the
    // texture is not in the table.
    for (int slot = 0; slot < MAX_WAD3_TEXTURES && wad_texture_slots[slot].name[0]; slot++) {
        WadTextureSlot* entry = &wad_texture_slots[slot];
        if (memcmp(entry->name, clean, WAD_NAME_BYTES) != 0)
            continue;
        Wad3Library* library = &wad3_libraries[entry->library];
        // Testing disksize here also keeps a negative value from becoming a huge size_t in the
        // allocation below.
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
    const ByteReader file(mip, length);
    ByteReader header = file;
    header.skip(16);  // the name
    int32_t width = header.i32();
    int32_t height = header.i32();
    int32_t level0 = header.i32();
    if (width <= 0 || height <= 0 || width > WAD_MAX_IMAGE_SIDE || height > WAD_MAX_IMAGE_SIDE)
        return nullptr;
    int64_t pixels = int64_t(width) * height;
    // The palette follows all four levels and its 2-byte count.
    int64_t palette = int64_t(level0) + pixels * 85 / 64 + 2;
    const ByteReader level0_bytes = file.sub(level0, pixels);
    const ByteReader palette_bytes = file.sub(palette, 768);
    if (level0_bytes.bad || palette_bytes.bad)
        return nullptr;
    uint8_t* image = static_cast<uint8_t*>(MSS_MALLOC(size_t(pixels) * 4, "wad"));
    if (!image)
        return nullptr;
    // Set only once nothing can fail any more, so a null result leaves the previous sizes
    // standing.
    img_width = width;
    img_height = height;
    // The first byte of the texture is the first character of its name; a leading brace makes
    // palette index 255 fully transparent, while in other textures 255 is an ordinary colour.
    bool transparent = mip[0] == '{';
    const uint8_t* indexes = level0_bytes.data;
    const uint8_t* colours = palette_bytes.data;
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
