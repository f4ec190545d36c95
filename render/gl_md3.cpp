// Second- and third-generation models: the YVP2 and YVP3 loaders, the ".skin" file listing and
// reading, and their drawers. Models are named by servers and come with downloaded content,
// so a broken file aborts the level with a recoverable error instead of ending the program,
// and nothing is read or written outside the file or the block it is loaded into: every
// section offset and count is checked against the file before use, every triangle and command
// vertex number against the vertex count, and ".skin" lines are cut to fixed buffers.
// Depends on: the byte reader, the model table, memory (cache, zone), the file system, the
// texture manager, the model scripts, the alias module, the world trace, the client state, the
// console, the host (errors).
#include "render/gl_md3.h"

#include <GL/gl.h>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/client_state.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/bytereader.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "fx/corona.h"
#include "platform/wildcard.h"
#include "render/gl_mdl.h"
#include "render/gl_modelfx.h"
#include "render/gl_rlight.h"
#include "render/gl_rscript.h"
#include "render/gl_texman.h"
#include "render/render.h"
#include "render/render_cvars.h"
#include "render/vid_state.h"

namespace {

// A frame's scale and offset come from the file and may put a box corner anywhere (or make it
// no number at all): the corner is kept in whole units within what an int holds.
float WholeUnits(float v)
{
    // The negated test sends NaN to the lower limit as well, because comparing NaN with anything
    // is false; a plain v <= -limit would let it through to the cast.
    constexpr float limit = 1.0e9f;
    if (!(v > -limit))
        return -limit;
    if (v > limit)
        return limit;
    // The cast cuts toward zero, so 12.7 becomes 12 and -12.7 becomes -12. It is defined because
    // both limits of 1.0e9 lie inside a 32-bit int, whose maximum is 2147483647.
    return float(int(v));
}

// 'Y' sits in the lowest byte, so the constant equals a little-endian read of the four characters
// in file order.
constexpr uint32_t K3_SURFACE_MAGIC = uint32_t('Y') | (uint32_t('V') << 8) | (uint32_t('P') << 16) |
                                      (uint32_t('3') << 24);
constexpr int K3_SHADER_BYTES = 68;  // path[64], index
constexpr int K3_MAX_SURFACES = 256;
constexpr int K3_MAX_FRAMES = 1024;
constexpr int K3_MAX_VERTS = 8192;
constexpr int K3_MAX_TRIS = 16384;
// Loaded blocks larger than this are refused (the cache could not hold them anyway).
constexpr int64_t MAX_MODEL_BLOCK = 64 << 20;

// Rounds up to a multiple of 4: 13 becomes 16 and 16 stays 16. It keeps the int and float tables
// of a loaded block aligned.
int64_t Align4(int64_t n) { return (n + 3) & ~int64_t(3); }

// The file name part of a path.
const char* FileNamePart(const char* path)
{
    // Only a forward slash separates folders here; a path without one is returned whole, and the
    // result points into the argument.
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Drops the extension but keeps the folder, so "progs/a.md3" gives "progs/a". The K3 loader builds
// both its "*.skin" pattern and the "_default.skin" name from it.
void FolderAndBase(const char* name, char* out, int out_size)
{
    COM_CopyWithoutExtension(name, out, out_size);
}

// Reads exactly width bytes, so the caller must have checked that they exist. The last byte is
// overwritten with the terminator: a name that fills its whole field loses its final character.
void CopyName(char* out, const uint8_t* in, int width)
{
    memcpy(out, in, size_t(width));
    out[width - 1] = 0;
}

// ---------------------------------------------------------------------------------------------
// YVP2.

[[noreturn]] void K2Invalid(const ModelRecord* model)
{
    // The [[noreturn]] mark lets the checks below call this without a return after it; code past a
    // failed check is not reached.
    Host_Error("%s is not a valid model", model->name);
}

// Tries three names in turn: the given skin name, the model's full name with ".pcx" added, and the
// model's name without its extension. For "progs/a.md2" the last two are "progs/a.md2.pcx" and
// "progs/a". The result is 0 when none of them loads.
int LoadK2Skin(const ModelRecord* model, const char* skin_name)
{
    int texture = GL_LoadExternalTexture(skin_name, 1, 1);
    if (texture)
        return texture;
    char name[MAX_MOD_NAME + 8];
    snprintf(name, sizeof name, "%s.pcx", model->name);
    texture = GL_LoadExternalTexture(name, 1, 1);
    if (texture)
        return texture;
    COM_CopyWithoutExtension(model->name, name, sizeof name);
    return GL_LoadExternalTexture(name, 1, 1);
}

}  // namespace

// Works in three stages: check the header and section bounds, build a repacked copy in a local
// vector while checking its contents, then fill the record and copy the block to the cache. The
// file's own offsets are used for reading only; the loaded header gets new ones.
void Mod_LoadK2AliasModel(ModelRecord* model, const uint8_t* buffer, int length)
{
    // `file` stays at the start of the buffer so sections can be cut from it by absolute offset,
    // while `r` is the copy that moves through the header.
    const ByteReader file(buffer, length);
    ByteReader r = file;
    int32_t w[K2_HEADER_WORDS];
    for (int32_t& word : w)
        word = r.i32();
    if (r.bad)
        K2Invalid(model);
    if (w[1] != K2_VERSION)
        Host_Error("%s has wrong version number (%i should be %i)", model->name, w[1], K2_VERSION);

    const int skinwidth = w[2], skinheight = w[3], framesize = w[4], numskins = w[5];
    const int numverts = w[6], numst = w[7], numtris = w[8], numglcmds = w[9], numframes = w[10];
    const int ofs_skins = w[11], ofs_st = w[12], ofs_tris = w[13], ofs_frames = w[14];
    const int ofs_glcmds = w[15], ofs_end = w[16];

    // Summed in 64 bits so a huge ofs_end cannot wrap. An ofs_end of zero or just below may pass
    // this test thanks to the slack, but the offset loop then refuses it: no offset can be at
    // least 1 and at most ofs_end - 1.
    int64_t block = int64_t(ofs_end) + K2_BLOCK_SLACK;
    if (block < 1 || block >= K2_MAX_BLOCK || ofs_end > length)
        K2Invalid(model);

    for (int offset : {ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds}) {
        if (offset < 1 || offset > ofs_end - 1)
            K2Invalid(model);
    }
    // The counts are limited before any size is computed from them, which keeps products such as 4
    // * numverts small.
    if (numtris < 1 || numtris > K2_MAX_TRIS)
        Host_Error("%s has invalid number of triangles: %i", model->name, numtris);
    if (numverts < 1 || numverts > K2_MAX_VERTS)
        Host_Error("%s has invalid number of vertices: %i", model->name, numverts);
    if (numframes < 1 || numframes > K2_MAX_FRAMES)
        Host_Error("%s has invalid number of frames: %i", model->name, numframes);
    if (numskins < 0 || numskins > K2_MAX_SKINS)
        Host_Error("%s has invalid number of skins: %i", model->name, numskins);
    // Each section must lie inside the file as its counts say.
    const int file_frame_bytes = 40 + 4 * numverts;
    // A file frame may be longer than its contents but not shorter: with 100 vertices it needs 40
    // + 400 = 440 bytes. A numst of 0 passes here, yet the triangle check below refuses it, as
    // there is at least one triangle and no texture coordinate index can be below 0.
    if (numst < 0 || numglcmds < 1 || framesize < file_frame_bytes || skinwidth < 0 || skinheight < 0 ||
        !Bytes_TableInside(ofs_skins, numskins, K2_SKIN_NAME, ofs_end) ||
        !Bytes_TableInside(ofs_st, numst, 4, ofs_end) || !Bytes_TableInside(ofs_tris, numtris, 12, ofs_end) ||
        !Bytes_TableInside(ofs_frames, numframes, framesize, ofs_end) ||
        !Bytes_TableInside(ofs_glcmds, numglcmds, 4, ofs_end))
        K2Invalid(model);

    // The loaded block.
    const int loaded_frame = int(sizeof(K2Frame)) + 4 * numverts;
    K2Header h{};
    h.skinwidth = skinwidth;
    h.skinheight = skinheight;
    // This is the frame stride of the loaded block, not the file's framesize; extra bytes at the
    // end of a file frame are not carried over.
    h.framesize = loaded_frame;
    h.numskins = numskins;
    h.numverts = numverts;
    h.numst = numst;
    h.numtris = numtris;
    h.numglcmds = numglcmds;
    h.numframes = numframes;
    // Lays the block out as header, one 4-byte texture number per skin, triangles, frames and
    // commands. The skin section therefore holds loaded textures where the file holds names.
    int64_t at = Align4(sizeof(K2Header));
    h.ofs_skins = int(at);
    at += int64_t(numskins) * 4;
    h.ofs_tris = int(at);
    at += Align4(int64_t(numtris) * 12);
    h.ofs_frames = int(at);
    at += int64_t(numframes) * loaded_frame;
    h.ofs_glcmds = int(at);
    at += int64_t(numglcmds) * 4;
    h.ofs_end = int(at);
    std::vector<uint8_t> data(size_t(at), 0);
    K2Header* out = reinterpret_cast<K2Header*>(data.data());
    *out = h;

    // Triangles.
    ByteReader tr = file.sub(ofs_tris, numtris, 12);
    // Each triangle is six 16-bit numbers: three vertex numbers, then three texture coordinate
    // numbers. The two halves are checked against different counts.
    uint16_t* tris = reinterpret_cast<uint16_t*>(data.data() + h.ofs_tris);
    for (int i = 0; i < numtris; i++) {
        for (int k = 0; k < 6; k++)
            tris[i * 6 + k] = tr.u16();
        for (int k = 0; k < 3; k++) {
            if (tris[i * 6 + k] >= numverts || tris[i * 6 + 3 + k] >= numst)
                Host_Error("%s has invalid vertex indices", model->name);
        }
    }

    // Frames and the box over every vertex of this model.
    float mins[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, maxs[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int f = 0; f < numframes; f++) {
        // Each frame gets its own reader, placed by the file's framesize, so surplus bytes after
        // the last vertex do not shift the next frame.
        ByteReader fr = file.sub(ofs_frames + int64_t(f) * framesize, file_frame_bytes);
        K2Frame* frame = K2_Frame(out, f);
        for (float& s : frame->scale)
            s = fr.f32();
        for (float& t : frame->translate)
            t = fr.f32();
        CopyName(frame->name, fr.take(K2_FRAME_NAME), K2_FRAME_NAME);
        K2Vertex* verts = K2_FrameVerts(frame);
        for (int v = 0; v < numverts; v++) {
            for (int k = 0; k < 3; k++) {
                verts[v].v[k] = fr.u8();
                // A stored byte becomes a position through its frame's scale and offset: byte 200
                // with scale 0.5 and offset -40 gives 60. The box grows over all frames, so it
                // covers the whole animation.
                float p = verts[v].v[k] * frame->scale[k] + frame->translate[k];
                // The argument order matters: std::min and std::max return their first argument
                // when the comparison is false, so a NaN position leaves the bounds as they were.
                mins[k] = std::min(mins[k], p);
                maxs[k] = std::max(maxs[k], p);
            }
            verts[v].lightnormalindex = fr.u8();
        }
    }

    // Commands: every run must fit in the list and name real vertices, and the list must end.
    ByteReader cr = file.sub(ofs_glcmds, numglcmds, 4);
    // A run is a count word followed by three words for each vertex: s, t and a vertex number. A
    // negative count means a fan, a positive one a strip, and 0 ends the list.
    int32_t* cmds = K2_Commands(out);
    int pos = 0;
    for (;;) {
        // Reaching the end of the list without a 0 count is an error. `pos` serves both the reader
        // and the copy, which advance word for word together.
        if (pos >= numglcmds)
            K2Invalid(model);
        int32_t count = cr.i32();
        cmds[pos++] = count;
        if (count == 0)
            break;
        // Negated in 64 bits because the lowest int has no positive counterpart.
        int64_t n = count < 0 ? -int64_t(count) : count;
        // The whole run is checked before any of it is copied. With 14 words and a first count of
        // 4, pos is 1, the run needs 12 words and 13 remain, which leaves one for the closing 0.
        // WalkK2Commands repeats no such test and depends on this one.
        if (n * 3 > numglcmds - pos)
            K2Invalid(model);
        for (int64_t v = 0; v < n; v++) {
            cmds[pos++] = cr.i32();  // s and t, kept as their bits
            cmds[pos++] = cr.i32();
            int32_t index = cr.i32();
            if (index < 0 || index >= numverts)
                Host_Error("%s has invalid vertex indices", model->name);
            cmds[pos++] = index;
        }
    }

    // Skins, once the file has checked out.
    ByteReader skin_names = file.sub(ofs_skins, numskins, K2_SKIN_NAME);
    for (int i = 0; i < numskins; i++) {
        char name[K2_SKIN_NAME];
        CopyName(name, skin_names.take(K2_SKIN_NAME), K2_SKIN_NAME);
        // A skin with an empty name is looked up under the model's own name instead, so each slot
        // is filled by one LoadK2Skin call.
        K2_SkinTextures(out)[i] = name[0] ? LoadK2Skin(model, name) : LoadK2Skin(model, model->name);
    }

    // Published only now, with the whole file checked: a refused file leaves the record and
    // the cache as they were.
    model->type = ModelAlias;
    model->generation = 2;
    model->flags = 0;
    model->numframes = numframes;
    model->synctype = 1;
    for (int k = 0; k < 3; k++) {
        // The box is stored in whole units, unlike the K3 loader, which copies its floats
        // unchanged.
        model->mins[k] = WholeUnits(mins[k]);
        model->maxs[k] = WholeUnits(maxs[k]);
    }
    // These two come after the plain assignments so that nothing they set in the record is
    // overwritten by the defaults above.
    Mod_ApplyBuiltinEffects(model);
    RScript_ApplyModelScript(model->name, model);

    // The block holds offsets and texture numbers but no pointers into itself, so a byte copy is
    // valid at whatever address the cache provides.
    void* cached = Cache_Alloc(&model->cache, int64_t(data.size()), mod_loadname);
    memcpy(cached, data.data(), data.size());
}

// ---------------------------------------------------------------------------------------------
// Skin files.

int Mod_FindSkinFiles(const char* pattern, char** names, int maximum, int folder_flag)
{
    // Fills names with zone strings that the caller must release, and returns how many were
    // stored. Directories are visited in search path order, and the same relative name found in
    // two of them is listed twice.
    char folder[MAX_OSPATH];
    const char* slash = strrchr(pattern, '/');
    // The length includes the slash: for "progs/a*.skin" the slash is at 5, so 6 characters,
    // "progs/", are kept. A pattern without a slash leaves the folder empty.
    int folder_length = slash ? int(slash - pattern) + 1 : 0;
    // Equal length is refused too, because the terminator needs one more byte.
    if (folder_length >= int(sizeof folder))
        return 0;
    memcpy(folder, pattern, size_t(folder_length));
    folder[folder_length] = 0;

    int count = 0;
    for (SearchPath* entry = com_searchpaths; entry && count < maximum; entry = entry->next) {
        // Archive members are not listed: only directory entries are searched.
        if (entry->pack)
            continue;
        char search[MAX_OSPATH * 2];
        snprintf(search, sizeof search, "%s/%s", entry->filename, pattern);
        for (const std::string& found : Plat_FindFiles(search)) {
            if (count >= maximum)
                break;
            // Skips the "." and ".." entries along with any other name that begins with a dot.
            if (found.empty() || found[0] == '.')
                continue;
            char name[MAX_OSPATH * 3];
            // With the flag the name starts with the directory it was found in; without it the
            // name is relative to the search path, the form ApplyK3SkinFiles passes to
            // COM_LoadToZone.
            if (folder_flag)
                snprintf(name, sizeof name, "%s/%s%s", entry->filename, folder, found.c_str());
            else
                snprintf(name, sizeof name, "%s%s", folder, found.c_str());
            size_t size = strlen(name) + 1;
            char* copy = static_cast<char*>(Z_Malloc(int64_t(size)));
            memcpy(copy, name, size);
            names[count++] = copy;
        }
    }
    return count;
}

// Splits the text into lines and calls `found` for each line that has a comma, with the parts
// before and after the first one. The text needs no terminator, since its length bounds the scan.
// Both strings live in a buffer local to the loop, so the callback must copy what it wants to
// keep.
void Mod_ParseSkinText(const char* text, int length,
                       void (*found)(const char* surface, const char* path, void* context),
                       void* context)
{
    int start = 0;
    while (start < length) {
        int end = start;
        while (end < length && text[end] != '\n')
            end++;
        // The last character of the line is its carriage return.
        int line_length = end - start - 1;
        // "head,progs/a.pcx" followed by a carriage return is 17 characters, so 16 are kept. A
        // line holding just the carriage return gives 0 and an empty one gives -1; both are
        // skipped.
        if (line_length > 0) {
            char line[MAX_OSPATH * 2];
            // An overlong line is cut, not refused. If the cut removes its comma, the line is
            // ignored.
            if (line_length >= int(sizeof line))
                line_length = int(sizeof line) - 1;
            memcpy(line, text + start, size_t(line_length));
            line[line_length] = 0;
            char* comma = strchr(line, ',');
            if (comma) {
                *comma = 0;
                found(line, comma + 1, context);
            }
        }
        // Steps over the newline; after the last line this passes length and ends the loop.
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// YVP3.

namespace {

// Carries a surface's checked counts and offsets from ReadK3Surface to BuildK3Surface, which
// relies on them without testing again. The ofs_ fields count from the start of the surface
// record, not of the file.
struct K3FileSurface {
    int64_t at;  // offset in the file
    char name[K3_NAME];
    int flags, numframes, numshaders, numverts, numtris;
    int ofs_tris, ofs_shaders, ofs_st, ofs_xyz, ofs_end;
};

// The context handed through Mod_ParseSkinText's untyped pointer: the model being built, and which
// texture slot of its surfaces the current skin file fills.
struct SkinApply {
    K3Header* header;
    int slot;
};

// Looks for the bare file name first, then the path as written, then the file name under "progs/".
// For "models/x/blade.tga" that is "blade.tga", the full path and "progs/blade.tga". Returns 0 if
// all three fail.
int LoadShaderTexture(const char* path)
{
    int texture = GL_LoadExternalTexture(FileNamePart(path), 1, 1);
    if (!texture)
        texture = GL_LoadExternalTexture(path, 1, 1);
    if (!texture) {
        char name[MAX_OSPATH];
        snprintf(name, sizeof name, "progs/%s", FileNamePart(path));
        texture = GL_LoadExternalTexture(name, 1, 1);
    }
    Console_DevPrintf(texture ? "Load texture OK!\n" : "Load texture failed!\n");
    return texture;
}

void ApplySkinLine(const char* surface_name, const char* path, void* context)
{
    SkinApply* apply = static_cast<SkinApply*>(context);
    // A line with nothing after its comma leaves the surface's own texture in place.
    if (!path[0])
        return;
    // The loop does not stop at the first match, so surfaces that share a name all receive the
    // texture. The comparison is case-sensitive.
    for (int i = 0; i < apply->header->numsurfaces; i++) {
        K3Surface* s = K3_Surface(apply->header, i);
        if (strcmp(s->name, surface_name))
            continue;
        int texture = GL_LoadExternalTexture(path, 0, 1);
        if (!texture) {
            Console_DevPrintf("Loading %s token-skin...\n", path);
            texture = GL_LoadExternalTexture(path, 1, 1);
            if (!texture)
                texture = GL_LoadExternalTexture(FileNamePart(path), 1, 1);
            Console_DevPrintf(texture ? "Load texture OK skindata!\n" : "Load texture failed skindata!\n");
        }
        // A path that names no image keeps the surface's own texture in the slot.
        if (texture)
            K3_SurfaceData<int>(s, s->ofs_shaders)[apply->slot] = texture;
    }
}

}  // namespace

namespace {

// The ".skin" file names found beside a model: zone strings, released on every way out of the
// loader, a refused file included.
struct SkinFileList {
    // Only the first `count` entries are set; the rest are uninitialised and must not be read or
    // freed.
    char* names[K3_MAX_SKIN_FILES];
    int count = 0;
    // The list owns its strings, so it must not be copied: two lists would free the same names.
    ~SkinFileList()
    {
        for (int i = 0; i < count; i++)
            Z_Free(names[i]);
    }
};

[[noreturn]] void K3Invalid(const ModelRecord* model)
{
    Host_Error("%s is not a valid model", model->name);
}

// Reads and checks one surface record at `at`; every count and offset must fit the file.
void ReadK3Surface(const ModelRecord* model, const ByteReader& file, int64_t at, K3FileSurface* s)
{
    // Offsets in a surface record count from the record's start.
    const ByteReader surface = file.sub(at, file.size - at);
    // The reader covers everything from the record to the end of the file; the record's own
    // ofs_end is not known until it has been read.
    ByteReader sr = surface;
    uint32_t magic = sr.u32();
    // Kept as a pointer into the file for now, and copied only after sr.bad has shown that the
    // bytes were really there.
    const uint8_t* surface_name = sr.take(K3_NAME);
    s->flags = sr.i32();
    s->numframes = sr.i32();
    s->numshaders = sr.i32();
    s->numverts = sr.i32();
    s->numtris = sr.i32();
    s->ofs_tris = sr.i32();
    s->ofs_shaders = sr.i32();
    s->ofs_st = sr.i32();
    s->ofs_xyz = sr.i32();
    s->ofs_end = sr.i32();
    s->at = at;
    const int64_t room = surface.size;
    // sr.bad stands first so that a short record is refused before its fields are judged. The
    // lower bound on ofs_end makes each record advance the caller's position. Positions take 8
    // bytes per vertex per frame, so their count is multiplied in 64 bits. Surfaces with no
    // vertices or triangles are accepted.
    if (sr.bad || magic != K3_SURFACE_MAGIC || s->numframes < 1 || s->numframes > K3_MAX_FRAMES ||
        s->numverts < 0 || s->numverts > K3_MAX_VERTS || s->numtris < 0 || s->numtris > K3_MAX_TRIS ||
        s->numshaders < 0 || s->ofs_end < K3_SURFACE_BYTES || s->ofs_end > room ||
        !Bytes_TableInside(s->ofs_tris, s->numtris, 12, s->ofs_end) ||
        !Bytes_TableInside(s->ofs_st, s->numverts, 8, s->ofs_end) ||
        !Bytes_TableInside(s->ofs_xyz, int64_t(s->numverts) * s->numframes, 8, s->ofs_end) ||
        !Bytes_TableInside(s->ofs_shaders, s->numshaders, K3_SHADER_BYTES, s->ofs_end))
        K3Invalid(model);
    CopyName(s->name, surface_name, K3_NAME);
    if (s->numshaders > 1)
        Host_Error("Unexpected number of skins (%i) in %s", s->numshaders, s->name);
    // Every triangle corner must name a vertex of its surface.
    ByteReader tr = surface.sub(s->ofs_tris, s->numtris, 12);
    // With numverts at 0 any triangle fails here. Drawing uses these numbers as array indices
    // without testing them again.
    for (int t = 0; t < s->numtris * 3; t++) {
        int32_t vertex = tr.i32();
        if (vertex < 0 || vertex >= s->numverts)
            Host_Error("%s has invalid vertex indices", model->name);
    }
}

// Fills one checked surface's record and data in the loaded block.
void BuildK3Surface(const K3FileSurface& fs, const ByteReader& file, uint8_t* block, K3Surface* s,
                    int64_t data_at, int slots)
{
    // data_at counts from the block's start, but a surface's offsets count from its own record, so
    // the difference is taken out: a record at 300 with data at 1000 gets a base of 700.
    int64_t base = data_at - (reinterpret_cast<uint8_t*>(s) - block);
    memcpy(s->name, fs.name, sizeof s->name);
    s->flags = fs.flags;
    s->numframes = fs.numframes;
    s->numverts = fs.numverts;
    s->numtris = fs.numtris;
    // The order is triangles, texture coordinates, texture slots, positions. With a base of 700, 2
    // triangles, 4 vertices, 3 frames and 2 slots, the offsets are 700, 724, 756 and 764, ending
    // at 908. These 208 bytes must match what Mod_LoadK3Model reserves for the surface, or it
    // would run into the next one.
    s->ofs_tris = int(base);
    s->ofs_st = int(s->ofs_tris + int64_t(fs.numtris) * 12);
    s->ofs_shaders = int(s->ofs_st + int64_t(fs.numverts) * 8);
    s->ofs_xyz = int(s->ofs_shaders + int64_t(slots) * 4);
    s->ofs_end = int(s->ofs_xyz + int64_t(fs.numverts) * fs.numframes * 12);

    const ByteReader surface = file.sub(fs.at, fs.ofs_end);
    ByteReader tr = surface.sub(fs.ofs_tris, fs.numtris, 12);
    int* tris = K3_SurfaceData<int>(s, s->ofs_tris);
    for (int t = 0; t < fs.numtris * 3; t++)
        tris[t] = tr.i32();
    ByteReader str = surface.sub(fs.ofs_st, fs.numverts, 8);
    float* st = K3_SurfaceData<float>(s, s->ofs_st);
    for (int v = 0; v < fs.numverts * 2; v++)
        st[v] = str.f32();

    // In the loaded record this is the number of texture slots, one per skin file and at least
    // one, rather than the file's shader count of 0 or 1.
    s->numshaders = slots;
    int texture = 0;
    char path[K3_NAME];
    path[0] = 0;
    // Takes just the path from the shader record; the index after it is not used.
    if (fs.numshaders == 1)
        CopyName(path, surface.sub(fs.ofs_shaders, K3_NAME).take(K3_NAME), K3_NAME);
    if (path[0]) {
        Console_DevPrintf("Loading %s skin...\n", path);
        texture = LoadShaderTexture(path);
    } else {
        // Used when the surface has no shader record or its path is empty.
        texture = GL_LoadExternalTexture("textures/brasmund_detail.pcx", 0, 1);
    }
    int* skins = K3_SurfaceData<int>(s, s->ofs_shaders);
    // Every slot starts with the surface's own texture, so a skin file that is unreadable or does
    // not mention this surface still leaves something in its slot.
    for (int k = 0; k < slots; k++)
        skins[k] = texture;

    ByteReader xr = surface.sub(fs.ofs_xyz, int64_t(fs.numverts) * fs.numframes, 8);
    float* xyz = K3_SurfaceData<float>(s, s->ofs_xyz);
    for (int64_t v = 0; v < int64_t(fs.numverts) * fs.numframes; v++) {
        // Positions are stored in 64ths of a unit: 640 becomes 10.0 and -96 becomes -1.5. They
        // grow from 2 to 4 bytes each.
        for (int k = 0; k < 3; k++)
            xyz[v * 3 + k] = xr.i16() / 64.0f;
        // The two bytes must be consumed even though they are not kept, or the next vertex would
        // start in the wrong place.
        xr.take(2);  // the normal
    }
}

// Skin slots: the "_default" file first (else the first listed), then the others in order.
void ApplyK3SkinFiles(K3Header* out, const SkinFileList& files, const char* folder_base)
{
    // Without this return, `first` would select names[0], which is not set when the list is empty.
    if (files.count <= 0)
        return;
    char default_name[MAX_OSPATH + 16];
    snprintf(default_name, sizeof default_name, "%s_default.skin", folder_base);
    int first = 0;
    for (int i = 0; i < files.count; i++) {
        if (!COM_CompareNoCase(files.names[i], default_name)) {
            first = i;
            break;
        }
    }
    // Puts the chosen file in slot 0, which an entity with skin 0 draws. If the default file is
    // the second of three, the order is 1, 0, 2. The order has exactly files.count entries, the
    // number of slots given to each surface.
    int order[K3_MAX_SKIN_FILES];
    int n = 0;
    order[n++] = first;
    for (int i = 0; i < files.count; i++) {
        if (i != first)
            order[n++] = i;
    }
    for (int slot = 0; slot < n; slot++) {
        Console_DevPrintf("Loading new skin...\n");
        uint8_t* text = COM_LoadToZone(files.names[order[slot]]);
        // The slot number is not reused when a file cannot be read: later files keep their places,
        // and this slot keeps the surfaces' own textures.
        if (!text)
            continue;
        SkinApply apply = {out, slot};
        // com_filesize is a global that describes the file just loaded, so it has to be read
        // before another load.
        Mod_ParseSkinText(reinterpret_cast<const char*>(text), com_filesize, ApplySkinLine, &apply);
        Z_Free(text);
    }
}

}  // namespace

// All or nothing: the whole file is checked before anything is built, the block is built
// aside, and only a finished block reaches the cache and the record. A refused file leaves
// nothing behind that a second load of the same name could take for a loaded model.
void Mod_LoadK3Model(ModelRecord* model, const uint8_t* buffer, int length)
{
    const ByteReader file(buffer, length);
    ByteReader r = file;
    r.take(4);
    r.i32();  // version
    K3Header h{};
    // Points into the file and is copied only after the test of r.bad below.
    const uint8_t* name = r.take(K3_NAME);
    h.flags = r.i32();
    h.numframes = r.i32();
    h.numtags = r.i32();
    h.numsurfaces = r.i32();
    h.numskins = r.i32();
    int32_t ofs_frames = r.i32();
    r.i32();  // tags
    int32_t ofs_surfaces = r.i32();
    int32_t ofs_end = r.i32();
    // An ofs_surfaces equal to length passes, which suits a model without surfaces; if there are
    // any, reading the first record then fails.
    if (r.bad || h.numframes < 1 || h.numframes > K3_MAX_FRAMES || h.numsurfaces < 0 ||
        h.numsurfaces > K3_MAX_SURFACES ||
        !Bytes_TableInside(ofs_frames, h.numframes, K3_FRAME_BYTES, length) ||
        ofs_surfaces < K3_HEADER_BYTES || ofs_surfaces > length || ofs_end > length)
        K3Invalid(model);
    CopyName(h.name, name, K3_NAME);

    // The surfaces, each checked against the file before anything is sized from it.
    std::vector<K3FileSurface> surfaces(size_t(h.numsurfaces));
    // Surface records follow one another, each giving its own length. ReadK3Surface has limited
    // ofs_end to the bytes that remain, so `at` never passes the end of the file.
    int64_t at = ofs_surfaces;
    for (K3FileSurface& s : surfaces) {
        ReadK3Surface(model, file, at, &s);
        at += s.ofs_end;
    }

    // The skin files beside the model.
    char folder_base[MAX_OSPATH];
    FolderAndBase(model->name, folder_base, sizeof folder_base);
    char pattern[MAX_OSPATH + 8];
    // For "progs/a.md3" the pattern is "progs/a*.skin", which also finds "progs/a_default.skin".
    snprintf(pattern, sizeof pattern, "%s*.skin", folder_base);
    SkinFileList skin_files;
    skin_files.count = Mod_FindSkinFiles(pattern, skin_files.names, K3_MAX_SKIN_FILES, 0);
    Console_DevPrintf("Found %d skins files...\n", skin_files.count);
    // At least one slot exists even without skin files, to hold the surface's own texture and to
    // keep the modulo in R_DrawK3Model from dividing by zero.
    int slots = skin_files.count > 0 ? skin_files.count : 1;

    // Only a whole block is ever published, so one that is still cached is whole.
    if (Cache_Lookup(&model->cache))
        return;

    // The loaded block: header, surface records, then each surface's data.
    int64_t size = Align4(sizeof(K3Header)) + int64_t(h.numsurfaces) * int64_t(sizeof(K3Surface));
    // Notes where each surface's data will start while the total is added up. Each part is a
    // multiple of 4 bytes, so the int and float tables stay aligned without padding between
    // surfaces.
    std::vector<int64_t> surface_data(surfaces.size());
    for (size_t i = 0; i < surfaces.size(); i++) {
        const K3FileSurface& s = surfaces[i];
        surface_data[i] = size;
        size += int64_t(s.numtris) * 12 + int64_t(s.numverts) * 8 + int64_t(slots) * 4 +
                int64_t(s.numverts) * s.numframes * 12;
    }
    // The total has to be tested before it is narrowed to int. One surface at both limits needs
    // 8192 * 1024 * 12 = 100,663,296 bytes for its positions, already more than the 67,108,864
    // allowed.
    if (size > MAX_MODEL_BLOCK)
        K3Invalid(model);

    std::vector<uint8_t> data(size_t(size), 0);
    uint8_t* block = data.data();
    K3Header* out = reinterpret_cast<K3Header*>(block);
    *out = h;
    out->ofs_surfaces = int(Align4(sizeof(K3Header)));
    out->size = int(size);
    {
        // The model's box comes from the first frame alone; unlike the K2 loader, this one does
        // not measure the vertices or the other frames.
        ByteReader fr = file.sub(ofs_frames, K3_FRAME_BYTES);
        for (float& v : out->mins)
            v = fr.f32();
        for (float& v : out->maxs)
            v = fr.f32();
    }
    Console_DevPrintf("Procesing  %d meshes...\n", h.numsurfaces);
    // All surfaces must be built before the skin files are applied: ApplySkinLine searches them by
    // name and writes into slots that BuildK3Surface has laid out and filled.
    for (size_t i = 0; i < surfaces.size(); i++)
        BuildK3Surface(surfaces[i], file, block, K3_Surface(out, int(i)), surface_data[i], slots);
    ApplyK3SkinFiles(out, skin_files, folder_base);

    // Published: the record and the cached block.
    model->type = ModelTagged;
    model->numframes = h.numframes;
    for (int k = 0; k < 3; k++) {
        model->mins[k] = out->mins[k];
        model->maxs[k] = out->maxs[k];
    }
    Mod_ApplyBuiltinEffects(model);
    RScript_ApplyModelScript(model->name, model);
    void* cached = Cache_Alloc(&model->cache, size, mod_loadname);
    memcpy(cached, block, size_t(size));
}

// ---------------------------------------------------------------------------------------------
// Drawing.

float R_K2FrameBlend(RenderEntity* ent, ModelRecord* model, int frame, double client_time, int* previous,
                     int* current)
{
    // Keeps a pair of frames and a start time for each entity. Returns how far the move from
    // *previous to *current has got, from 0 to 1, and starts a new move whenever the requested
    // frame changes.
    AliasAnimState* state = Alias_AnimState(ent);
    float blend;
    // A state left by another model holds frame numbers that mean nothing here, so both frames are
    // set to the requested one and nothing is blended.
    if (state->k2_model != model) {
        state->k2_model = model;
        state->k2_previous = state->k2_current = frame;
        state->k2_start = client_time;
        blend = 0;
    } else if (frame == state->k2_current) {
        // A move takes a tenth of a second: 0.05 seconds after the start the blend is 0.5.
        blend = float((client_time - state->k2_start) * 10.0);
    } else {
        // The old target becomes the new starting pose, even if the entity had not fully reached
        // it.
        state->k2_previous = state->k2_current;
        state->k2_current = frame;
        state->k2_start = client_time;
        blend = 0;
    }
    if (blend > 1)
        blend = 1;
    // The value can be negative when the client's clock has gone back since the start was
    // recorded.
    if (blend < 0)
        blend = 0;
    *previous = state->k2_previous;
    *current = state->k2_current;
    return blend;
}

void R_SetupK2AliasFrame(int frame, K2Header* header, RenderEntity* ent)
{
    // The entity's frame number is not tied to this model's frame count, so one out of range is
    // replaced by frame 0 before it is remembered.
    if (frame < 0 || frame >= header->numframes) {
        Console_DevPrintf("R_SetupK2AliasFrame: no such frame %d\n", frame);
        frame = 0;
    }
    int previous, current;
    float blend = R_K2FrameBlend(ent, ent->model, frame, cl.time, &previous, &current);
    // A frame remembered from before a reload of a smaller model is brought back in range.
    if (previous >= header->numframes)
        previous = frame;
    if (current >= header->numframes)
        current = frame;

    // Modulate multiplies the texture by the vertex colours that carry the lighting; replace mode,
    // set again afterwards, would ignore their brightness.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    R_DrawK2FrameLerp(ent, header, previous, current, blend);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    if (r_shadows.value == 0 || (ent->model && ent->model->no_shadow) || !cl.worldmodel)
        return;
    TraceResult trace;
    // The shadow's ground is found by tracing straight down for up to 4096 units from the entity's
    // origin.
    Vector3 down = ent->origin;
    down.z -= 4096;
    SV_InitTrace(&trace, down);
    SV_RecursiveHullCheck(&cl.worldmodel->hulls[0], cl.worldmodel->hulls[0].firstclipnode, 0, 1, ent->origin,
                          down, &trace);
    // The shadow fades with the height of the box's bottom above the ground and is gone 20 units
    // higher up for an opaque entity. At 10 units an alpha of 1 becomes 0.5.
    float alpha = ent->alpha - (ent->origin.z + ent->model->mins.z - trace.endpos.z) / 20;
    if (alpha <= 0)
        return;
    glDisable(GL_TEXTURE_2D);
    // The shadow is still tested against depth but does not write it, so it cannot hide what is
    // drawn later at the same place. The mask, texturing and white colour are restored below for
    // the code that follows.
    glDepthMask(GL_FALSE);
    glColor4f(0, 0, 0, alpha);
    R_DrawK2Shadow(ent, header, previous, current, blend);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

namespace {

// Walks the command list, giving each vertex's texture coordinates and vertex number.
template <typename Vertex>
void WalkK2Commands(K2Header* header, Vertex vertex)
{
    // Makes no checks of its own: Mod_LoadK2AliasModel has proved that each run fits, that the
    // vertex numbers are valid and that a 0 ends the list. The callback runs between glBegin and
    // glEnd, so it may issue only calls allowed there.
    int32_t* cmds = K2_Commands(header);
    int pos = 0;
    while (pos < header->numglcmds) {
        int32_t count = cmds[pos++];
        if (!count)
            break;
        glBegin(count < 0 ? GL_TRIANGLE_FAN : GL_TRIANGLE_STRIP);
        int n = count < 0 ? -count : count;
        for (int v = 0; v < n; v++, pos += 3) {
            float s, t;
            // The words are float bits held in ints; memcpy restores them without a numeric
            // conversion and without breaking the aliasing rules.
            memcpy(&s, &cmds[pos], 4);
            memcpy(&t, &cmds[pos + 1], 4);
            vertex(s, t, cmds[pos + 2]);
        }
        glEnd();
    }
}

// Without a shade row the factor is 1, so the light colour is used unchanged.
float Shade(const float* row, int index)
{
    return row ? row[index] : 1.0f;
}

}  // namespace

// A blend of 0 shows `previous` and 1 shows `current`. Both frames use the same vertex numbering,
// so one command index serves the two.
void R_DrawK2FrameLerp(RenderEntity* ent, K2Header* header, int previous, int current, float blend)
{
    K2Frame* f1 = K2_Frame(header, previous);
    K2Frame* f2 = K2_Frame(header, current);
    K2Vertex* v1 = K2_FrameVerts(f1);
    K2Vertex* v2 = K2_FrameVerts(f2);
    int fullbright = ent->model && ent->model->fullbright;
    float ambient = r_ambient2.value;
    WalkK2Commands(header, [&](float s, float t, int index) {
        glTexCoord2f(s, t);
        if (fullbright) {
            glColor4f(1, 1, 1, ent->alpha);
        } else {
            int n1 = v1[index].lightnormalindex, n2 = v2[index].lightnormalindex;
            // Mixes twice: between the two frames within each shade row, then between the rows.
            // With blend 0.5, values 0.8 and 1.2 in the first row give a = 1.0, and 1.0 and 1.4 in
            // the second give b = 1.2; an alias_shade_blend of 0.25 then yields 1.05.
            float a = Shade(alias_shadedots, n1) + blend * (Shade(alias_shadedots, n2) - Shade(alias_shadedots, n1));
            float b = Shade(alias_shadedots2, n1) + blend * (Shade(alias_shadedots2, n2) - Shade(alias_shadedots2, n1));
            float shade = a + alias_shade_blend * (b - a);
            glColor4f(shade * alias_light[0] * ambient, shade * alias_light[1] * ambient,
                      shade * alias_light[2] * ambient, ent->alpha);
        }
        float p[3];
        for (int k = 0; k < 3; k++) {
            // Each byte is unpacked with its own frame's scale and offset before mixing, because
            // these differ between frames and the raw bytes are not comparable. Positions 10 and
            // 14 with blend 0.25 give 11.
            float a = v1[index].v[k] * f1->scale[k] + f1->translate[k];
            float b = v2[index].v[k] * f2->scale[k] + f2->translate[k];
            p[k] = (1 - blend) * a + blend * b;
        }
        glVertex3fv(p);
    });
}

void R_DrawK2Shadow(RenderEntity* ent, K2Header* header, int previous, int current, float blend)
{
    K2Frame* f1 = K2_Frame(header, previous);
    K2Frame* f2 = K2_Frame(header, current);
    K2Vertex* v1 = K2_FrameVerts(f1);
    K2Vertex* v2 = K2_FrameVerts(f2);
    // One unit above the light sample's spot, measured from the entity's origin: an origin at 50
    // over a spot at 26 gives -23, which is 27 in world height. The extra unit keeps the shadow
    // off the surface.
    float height = 1 - (ent->origin.z - r_lightsample.spot.z);
    float pitch = ent->angles.x, roll = ent->angles.z;
    WalkK2Commands(header, [&](float, float, int index) {
        float p[3];
        for (int k = 0; k < 3; k++) {
            float a = v1[index].v[k] * f1->scale[k] + f1->translate[k];
            float b = v2[index].v[k] * f2->scale[k] + f2->translate[k];
            p[k] = (1 - blend) * a + blend * b;
        }
        // The vertex's own height is discarded, which flattens the model; pitch and roll tilt the
        // result. With p[0] at 10 and a pitch of 5 the point drops by 1.
        p[2] = height - 0.02f * p[0] * pitch - 0.02f * p[1] * roll;
        glVertex3fv(p);
    });
}

void R_DrawK3Model(RenderEntity* ent)
{
    if (!ent->model)
        return;
    K3Header* header = static_cast<K3Header*>(Mod_Extradata(ent->model));
    // Effects and the halo are started before the test for hidden entities, so an entity whose
    // model is not drawn still shows them.
    if (ent->model->effect_kind)
        R_RunModelEffects(ent);
    if (ent->model->halo_size)
        R_AddWhiteCorona(ent->origin, float(ent->model->halo_size), 0, 50);
    if (ent->effectnum == EFFECTNUM_HIDDEN || !header || !vid_gl_context)
        return;
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    R_EntityTransform(ent, 0);
    for (int i = 0; i < header->numsurfaces; i++) {
        K3Surface* s = K3_Surface(header, i);
        int slots = s->numshaders > 0 ? s->numshaders : 1;
        // Skin numbers wrap round the slots: with 3 slots, 4 selects slot 1. The remainder takes
        // the sign of the dividend, so -1 stays -1 and is raised to 2.
        int skin = ent->skin % slots;
        if (skin < 0)
            skin += slots;
        GL_Bind(K3_SurfaceData<int>(s, s->ofs_shaders)[skin]);
        int frame = ent->frame;
        // Frames are clamped, not wrapped, and against this surface's own count, since the loader
        // does not require it to equal the model's.
        if (frame >= s->numframes)
            frame = s->numframes - 1;
        if (frame < 0)
            frame = 0;
        const int* tris = K3_SurfaceData<int>(s, s->ofs_tris);
        const float* st = K3_SurfaceData<float>(s, s->ofs_st);
        // Positions are stored frame after frame, three floats per vertex: frame 2 of a surface
        // with 100 vertices starts 600 floats in. The frame is drawn as it is, with no blending
        // between poses.
        const float* xyz = K3_SurfaceData<float>(s, s->ofs_xyz) + int64_t(frame) * s->numverts * 3;
        glBegin(GL_TRIANGLES);
        // The numbers in `tris` were checked against the vertex count at load, so they index both
        // arrays directly.
        for (int t = 0; t < s->numtris * 3; t++) {
            int v = tris[t];
            glTexCoord2f(st[v * 2], st[v * 2 + 1]);
            glVertex3fv(&xyz[v * 3]);
        }
        glEnd();
    }
    glPopMatrix();
}
