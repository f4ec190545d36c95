// Classic alias models ("YVPO"): the loader that builds the cached alias header (skins,
// packed poses, the strip-and-fan command list) and the built-in effect table by model name.
// Models are named by servers and read from downloaded content, so every count is checked
// against its limit and against the bytes left in the file before anything is read or
// allocated, triangle vertex numbers are checked against the vertex count, and timed frame
// groups must have positive intervals (drawing divides by them).
// Depends on: the byte reader, the model table, memory (hunk, cache), the texture manager,
// the video palette, the model scripts, the debug allocator, the console, the host (errors).
#include "render/gl_mdl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/console.h"
#include "foundation/host_error.h"
#include "foundation/mss.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "render/gl_rscript.h"
#include "render/gl_texman.h"
#include "render/vid_state.h"

namespace {

// Texel coordinates as the file gives them, not yet divided by the skin size. onseam is only
// tested for nonzero, when a run of back-facing triangles is emitted.
struct AliasTexCoord {
    int onseam;
    int s, t;
};

// The order of vertindex matters: neighbours are matched by directed edges, so the winding decides
// which triangles can join a run. facesfront keeps front and back triangles in separate runs.
struct AliasTriangle {
    int facesfront;
    int vertindex[3];
};

// The model being loaded: its texture vertices, triangles and poses (pointers into the file).
AliasTexCoord alias_stverts[MAX_ALIAS_VERTS + 1];
AliasTriangle alias_triangles[MAX_ALIAS_TRIS + 1];
// Each entry points at numverts packed vertices of 4 bytes inside the caller's file buffer, so the
// entries are good only until that buffer goes. Mod_BuildAliasCommands copies the data out before
// loading ends.
const uint8_t* alias_poses[MAX_ALIAS_POSES];
// Counts poses over all frames, so a frame group of five adds five. It is also the index the next
// pose will get, which is how firstpose is set.
int alias_numposes;
// Bounds over all frames in packed byte units. They become model units only at the end of loading,
// through scale and scale_origin.
int alias_bboxmin[3], alias_bboxmax[3];

// Does not return, so callers carry on after a failed check without a path of their own. Text
// beyond 255 characters is cut, and mod_loadmodel must already be set because its name goes into
// the message.
[[noreturn]] __attribute__((format(printf, 1, 2))) void BadModel(const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Host_Error("Mod_LoadAliasModel: %s: %s", mod_loadmodel->name, text);
}

// Both ends are accepted: a value equal to lowest or highest passes.
void CheckRange(const char* what, int value, int lowest, int highest)
{
    if (value < lowest || value > highest)
        Host_Error("model %s has an invalid %s (%d exceeds %d - %d)\n", mod_loadmodel->name, what, value,
                   lowest, highest + 1);
}

// Takes count bytes from the reader or ends the load, so the result needs no null test at the
// call. The pointer leads into the file buffer and is not a copy.
const uint8_t* TakeOrFail(ByteReader& r, int64_t count, const char* what)
{
    const uint8_t* p = r.take(count);
    if (!p)
        BadModel("the file ends inside its %s", what);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Skins.

constexpr int FLOODFILL_FIFO_SIZE = 0x1000;
// Wrapping with a mask works only while the FIFO size is a power of two: 4095 + 1 = 0x1000, and
// masked with 0xFFF that is 0.
constexpr int FLOODFILL_FIFO_MASK = FLOODFILL_FIFO_SIZE - 1;

// The first palette index whose video-palette word reads 0x000000FF.
int FloodFillColour()
{
    for (int i = 0; i < 256; i++) {
        if (palette_rgba[i] == 0x000000FFu)
            return i;
    }
    return 0;
}

// Ordinary skins differ from fullbright masks in the last argument alone, 0 here and 1 in
// UploadFullbrightMask.
int UploadSkin(const char* name, int width, int height, const uint8_t* pixels)
{
    return Mod_UploadPaletted(name, width, height, pixels, 1, 0);
}

// The fullbright mask of a skin ("fbrm_" and the name), 0 when it has no fullbright pixels.
int UploadFullbrightMask(const char* name, int width, int height, const uint8_t* pixels)
{
    int64_t count = int64_t(width) * height;
    if (!Mod_HasFullbrights(pixels, int(count)))
        return 0;
    uint8_t* mask = static_cast<uint8_t*>(MSS_MALLOC(size_t(count), "gl_mdl"));
    if (!mask)
        return 0;
    // Pixels below the first fullbright index become 255 and the others keep their index, so the
    // mask has the skin's size and lines up with it texel for texel.
    for (int64_t i = 0; i < count; i++)
        mask[i] = pixels[i] >= MOD_FIRST_FULLBRIGHT ? pixels[i] : 255;
    // Callers pass names of at most MAX_MOD_NAME + 31 characters. The five of "fbrm_" and the
    // terminator bring that to MAX_MOD_NAME + 37, which fits.
    char mask_name[MAX_MOD_NAME + 40];
    snprintf(mask_name, sizeof mask_name, "fbrm_%s", name);
    int texture = Mod_UploadPaletted(mask_name, width, height, mask, 1, 1);
    MSS_FREE(mask, "gl_mdl");
    return texture;
}

// Copies the pixels to the hunk behind the header and records where they lie as a distance from
// the header, not as a pointer, because the whole block is later copied to another address.
// Returns the writable copy.
uint8_t* KeepSkinPixels(AliasHeader* header, int skin, const uint8_t* source, int64_t size)
{
    uint8_t* texels = static_cast<uint8_t*>(Hunk_AllocName(size, mod_loadname));
    memcpy(texels, source, size_t(size));
    header->texels[skin] = int(texels - reinterpret_cast<uint8_t*>(header));
    return texels;
}

// Loads one image for all slots of the skin. The file's bytes are const, so the background fill
// works on the hunk copy, and the kept texels are therefore the filled ones.
void LoadSingleSkin(AliasHeader* header, ByteReader& r, int skin, int64_t size)
{
    const uint8_t* source = TakeOrFail(r, size, "skins");
    uint8_t* texels = KeepSkinPixels(header, skin, source, size);
    Mod_FillSkinBackground(texels, header->skinwidth, header->skinheight);

    char base[MAX_MOD_NAME];
    // The name is cut at its first dot: "progs/ogre.mdl" with skin 0 looks for and uploads as
    // "progs/ogre_0". Skin groups keep the extension in their names instead.
    snprintf(base, sizeof base, "%.*s", int(strcspn(mod_loadmodel->name, ".")), mod_loadmodel->name);
    char name[MAX_MOD_NAME + 32];
    snprintf(name, sizeof name, "%s_%i", base, skin);

    // An external texture replaces the file's skin in every slot, and neither the paletted upload
    // nor the fullbright mask is made. The kept texels stay in the model either way.
    int external = GL_LoadExternalTexture(name, 0, 0);
    if (external) {
        for (int slot = 0; slot < ALIAS_SKIN_SLOTS; slot++)
            header->gl_texturenum[skin][slot] = external;
        header->external_skin = 1;
        return;
    }
    header->external_skin = 0;
    int texture = UploadSkin(name, header->skinwidth, header->skinheight, texels);
    int mask = UploadFullbrightMask(name, header->skinwidth, header->skinheight, texels);
    for (int slot = 0; slot < ALIAS_SKIN_SLOTS; slot++) {
        header->gl_texturenum[skin][slot] = texture;
        if (mask)
            header->fb_texturenum[skin][slot] = mask;
    }
}

// Loads an animated skin. Each image passes through one work buffer where its background is filled
// before upload, and the slots are then completed by repeating the images.
void LoadSkinGroup(AliasHeader* header, ByteReader& r, int skin, int64_t size)
{
    int32_t count = r.i32();
    // Each image needs its own bytes, so a count the file cannot hold is refused before
    // anything is read.
    if (r.bad || count < 1 || !r.holds(count, size + 4))
        BadModel("skin group %i has a bad image count %i", skin, count);
    // The intervals still have to be consumed, because the images start right after them.
    TakeOrFail(r, int64_t(count) * 4, "skin intervals");  // the group's intervals are not used

    uint8_t* work = static_cast<uint8_t*>(MSS_MALLOC(size_t(size), "gl_mdl"));
    if (!work)
        BadModel("no memory for skin group %i", skin);
    for (int j = 0; j < count; j++) {
        memcpy(work, TakeOrFail(r, size, "skins"), size_t(size));
        Mod_FillSkinBackground(work, header->skinwidth, header->skinheight);
        // Only the first image's pixels are kept with the model; the later ones live on as
        // textures alone.
        if (j == 0)
            KeepSkinPixels(header, skin, work, size);
        char name[MAX_MOD_NAME + 32];
        snprintf(name, sizeof name, "%s_%i_%i", mod_loadmodel->name, skin, j);
        // The slot number wraps at four, so in a longer group image 4 replaces image 0 in slot 0,
        // image 5 replaces image 1, and so on.
        header->gl_texturenum[skin][j & 3] = UploadSkin(name, header->skinwidth, header->skinheight, work);
        header->fb_texturenum[skin][j & 3] = UploadFullbrightMask(name, header->skinwidth, header->skinheight, work);
    }
    MSS_FREE(work, "gl_mdl");
    // Fills the remaining slots by repeating from the start of the group. With two images, slot 2
    // copies slot 0 and slot 3 copies slot 1; with one image every slot ends up the same. Going
    // upwards matters, as a slot may copy one that was itself just filled.
    for (int k = count; k < ALIAS_SKIN_SLOTS; k++) {
        header->gl_texturenum[skin][k] = header->gl_texturenum[skin][k - count];
        header->fb_texturenum[skin][k] = header->fb_texturenum[skin][k - count];
    }
}

// Walks the skins in file order. Each loader must consume exactly its own bytes, since the next
// skin's type word follows directly.
void Mod_LoadAliasSkins(AliasHeader* header, ByteReader& r)
{
    if (header->numskins < 1 || header->numskins > MAX_ALIAS_SKINS)
        Host_Error("Mod_LoadAliasModel: Invalid # of skins: %d\n", header->numskins);
    // Both factors passed their range check before this call, and the product is taken in 64 bits.
    // It is the byte size of one image, at one byte per pixel.
    int64_t size = int64_t(header->skinwidth) * header->skinheight;
    for (int i = 0; i < header->numskins; i++) {
        int32_t type = r.i32();
        if (r.bad)
            BadModel("the file ends inside its skins");
        // Only the single type is recognised by value; any other number is read as a group and has
        // to pass the group's count check.
        if (type == ALIAS_SKIN_SINGLE)
            LoadSingleSkin(header, r, i, size);
        else
            LoadSkinGroup(header, r, i, size);
    }
}

// ---------------------------------------------------------------------------------------------
// Frames.

void ReadPackedVertex(ByteReader& r, AliasPackedVertex* out)
{
    for (uint8_t& c : out->v)
        c = r.u8();
    out->lightnormalindex = r.u8();
}

// Grows the model's bounds to take in one frame's box, looking only at the low corner for the
// minimum and the high corner for the maximum.
void WidenBounds(const AliasPackedVertex& mins, const AliasPackedVertex& maxs)
{
    for (int j = 0; j < 3; j++) {
        if (mins.v[j] < alias_bboxmin[j])
            alias_bboxmin[j] = mins.v[j];
        if (maxs.v[j] > alias_bboxmax[j])
            alias_bboxmax[j] = maxs.v[j];
    }
}

// Registers the next pose by pointer and advances the shared count. The limit is tested before the
// store, so the table cannot be overrun, however the poses are spread over frames and groups.
void AddPose(ByteReader& r, int numverts)
{
    if (alias_numposes >= MAX_ALIAS_POSES)
        BadModel("more than %i poses", MAX_ALIAS_POSES);
    alias_poses[alias_numposes++] = TakeOrFail(r, int64_t(numverts) * 4, "frames");
}

// Reads a frame of one pose: its bounds, its name, then its vertices, in the file's order.
void Mod_ReadAliasPose(ByteReader& r, AliasFrameDesc* frame, int numverts)
{
    ReadPackedVertex(r, &frame->bboxmin);
    ReadPackedVertex(r, &frame->bboxmax);
    const uint8_t* name = TakeOrFail(r, ALIAS_FRAME_NAME, "frames");
    memcpy(frame->name, name, ALIAS_FRAME_NAME);
    // The file's name may fill the whole field without a terminator, so the last byte is forced to
    // zero at the cost of one character.
    frame->name[ALIAS_FRAME_NAME - 1] = 0;
    // Has to be read before AddPose advances the count; afterwards it would name the pose behind
    // this one.
    frame->firstpose = alias_numposes;
    frame->numposes = 1;
    frame->interval = 0;
    WidenBounds(frame->bboxmin, frame->bboxmax);
    AddPose(r, numverts);
}

// Reads a timed group as consecutive poses starting at firstpose. The group's own bounds serve for
// the frame, its name is left empty, and the bounds and name stored with each pose are skipped.
void Mod_ReadAliasPoseGroup(ByteReader& r, AliasFrameDesc* frame, int index, int numverts)
{
    int32_t count = r.i32();
    // The bytes one pose takes: two packed corners, the name and four bytes per vertex. The check
    // below adds 4 for its interval and 8 for the group's corners, so three poses of 10 vertices
    // need 3 * (52 + ALIAS_FRAME_NAME) + 8 bytes.
    int64_t frame_bytes = 4 + 4 + ALIAS_FRAME_NAME + int64_t(numverts) * 4;
    if (r.bad || count < 1 || int64_t(count) * (frame_bytes + 4) + 8 > r.left())
        BadModel("frame group %i has a bad pose count %i", index, count);
    ReadPackedVertex(r, &frame->bboxmin);
    ReadPackedVertex(r, &frame->bboxmax);
    frame->firstpose = alias_numposes;
    frame->numposes = count;
    memset(frame->name, 0, sizeof frame->name);
    for (int j = 0; j < count; j++) {
        float interval = r.f32();
        // Drawing picks the pose by time divided by the interval.
        if (!(interval > 0))
            BadModel("frame group %i has an interval <= 0", index);
        // Every interval has to be positive, but only the first is kept and stands for the whole
        // group. The negated test also refuses a NaN, which a plain "<= 0" would let through.
        if (j == 0)
            frame->interval = interval;
    }
    WidenBounds(frame->bboxmin, frame->bboxmax);
    for (int j = 0; j < count; j++) {
        TakeOrFail(r, 4 + 4 + ALIAS_FRAME_NAME, "frames");  // each pose's own bounds and name
        AddPose(r, numverts);
    }
}

// ---------------------------------------------------------------------------------------------
// Strips and fans.

struct MeshBuilder {
    // The triangles tried are the first numtris entries of alias_triangles, which must be filled
    // before a builder is used.
    int numtris;
    // One mark per triangle: 0 free, 1 already in the command list, 2 held by the run being tried.
    // Both nonzero marks stop a run from taking the triangle.
    std::vector<int> used;
    // A run of n triangles has n + 2 vertices, hence the two extra places. The buffers hold the
    // latest try only and are overwritten by the next.
    std::vector<int> stripverts, striptris;
    int stripcount = 0;

    explicit MeshBuilder(int tris)
        : numtris(tris), used(size_t(tris)), stripverts(size_t(tris) + 2), striptris(size_t(tris))
    {
    }

    // Starts a run with one triangle, its vertices rotated by startv: for (a, b, c), startv 1
    // gives b, c, a. Rotation keeps the winding and changes which edge the run grows from.
    void Begin(int starttri, int startv)
    {
        used[size_t(starttri)] = 2;
        const AliasTriangle& last = alias_triangles[starttri];
        for (int k = 0; k < 3; k++)
            stripverts[size_t(k)] = last.vertindex[(startv + k) % 3];
        striptris[0] = starttri;
        stripcount = 1;
    }

    // Triangles taken for trying are released again: only the winning run keeps them.
    int Finish(int starttri)
    {
        // The start triangle keeps its mark of 2, which does no harm: searches begin after it, and
        // the caller sets it to 1 when the winning run is committed.
        for (int j = starttri + 1; j < numtris; j++) {
            if (used[size_t(j)] == 2)
                used[size_t(j)] = 0;
        }
        return stripcount;
    }

    // The next unused triangle facing the same way with the edge (m1, m2); the vertex that is
    // not on it, or -1 (also when the triangle holding the edge is already used).
    int NextTriangle(int starttri, int m1, int m2, int* tri)
    {
        int facesfront = alias_triangles[starttri].facesfront;
        // Searching from starttri + 1 is enough, because the caller goes through the triangles in
        // order and every earlier one is already in the list.
        for (int j = starttri + 1; j < numtris; j++) {
            const AliasTriangle& check = alias_triangles[j];
            if (check.facesfront != facesfront)
                continue;
            for (int k = 0; k < 3; k++) {
                // The edge must match in direction, which keeps the winding consistent. For m1 = 4
                // and m2 = 9 the triangle (7, 4, 9) matches at k = 1 and yields vertex 7.
                if (check.vertindex[k] != m1 || check.vertindex[(k + 1) % 3] != m2)
                    continue;
                if (used[size_t(j)])
                    return -1;
                *tri = j;
                return check.vertindex[(k + 2) % 3];
            }
        }
        return -1;
    }

    // The first triangle brought three vertices and each later one brings one, so the new vertex
    // goes to place stripcount + 2, computed before the count rises.
    void Add(int tri, int vertex)
    {
        stripverts[size_t(stripcount) + 2] = vertex;
        striptris[size_t(stripcount)] = tri;
        stripcount++;
        used[size_t(tri)] = 2;
    }

    // Tries a strip from this triangle and corner and returns its length in triangles, leaving the
    // run in stripverts and striptris.
    int StripRunLength(int starttri, int startv)
    {
        Begin(starttri, startv);
        const AliasTriangle& last = alias_triangles[starttri];
        int m1 = last.vertindex[(startv + 2) % 3];
        int m2 = last.vertindex[(startv + 1) % 3];
        int tri;
        int vertex;
        while ((vertex = NextTriangle(starttri, m1, m2, &tri)) >= 0) {
            // Alternates which end of the shared edge is replaced, because winding flips with each
            // triangle of a strip. From a, b, c the edge is c-b; vertex d makes it c-d, then e
            // makes it e-d. The parity is that of the count before Add.
            if (stripcount & 1)
                m2 = vertex;
            else
                m1 = vertex;
            Add(tri, vertex);
        }
        return Finish(starttri);
    }

    // Tries a fan and returns its length in triangles. The first vertex stays the centre as m1 and
    // only the rim end moves: from a, b, c the edge a-c finds d, then a-d finds the next.
    int FanRunLength(int starttri, int startv)
    {
        Begin(starttri, startv);
        const AliasTriangle& last = alias_triangles[starttri];
        int m1 = last.vertindex[startv % 3];
        int m2 = last.vertindex[(startv + 2) % 3];
        int tri;
        int vertex;
        while ((vertex = NextTriangle(starttri, m1, m2, &tri)) >= 0) {
            m2 = vertex;
            Add(tri, vertex);
        }
        return Finish(starttri);
    }
};

// Makes the word that opens a run, or with 0 the word that ends the list.
AliasCommand Count(int value)
{
    AliasCommand c;
    c.count = value;
    return c;
}

AliasCommand Coord(float value)
{
    AliasCommand c;
    c.coord = value;
    return c;
}

// Covers every triangle exactly once, greedily: each one still free starts six tries, fan and
// strip from three corners, and the longest run is emitted. vertexorder receives one vertex number
// per emitted vertex, in the same order as the coordinate pairs.
void Mesh_BuildCommandList(const AliasHeader* header, std::vector<AliasCommand>& commands,
                           std::vector<int>& vertexorder)
{
    MeshBuilder mesh(header->numtris);
    std::vector<int> bestverts(size_t(header->numtris) + 2), besttris(size_t(header->numtris));
    for (int i = 0; i < header->numtris; i++) {
        if (mesh.used[size_t(i)])
            continue;
        int bestlen = 0, besttype = 0;
        for (int type = 0; type < 2; type++) {  // fans first, then strips
            for (int startv = 0; startv < 3; startv++) {
                int len = type == 1 ? mesh.StripRunLength(i, startv) : mesh.FanRunLength(i, startv);
                // Strictly longer, so the earliest try wins a tie. A lone triangle therefore comes
                // out as a fan with the count -3.
                if (len > bestlen) {
                    besttype = type;
                    bestlen = len;
                    // The next try overwrites the builder's buffers, so the best run is copied out
                    // at once.
                    for (int j = 0; j < bestlen + 2; j++)
                        bestverts[size_t(j)] = mesh.stripverts[size_t(j)];
                    for (int j = 0; j < bestlen; j++)
                        besttris[size_t(j)] = mesh.striptris[size_t(j)];
                }
            }
        }
        // Committing turns the run's marks to 1, which Finish does not release. Without this a
        // later start would emit the triangles again.
        for (int j = 0; j < bestlen; j++)
            mesh.used[size_t(besttris[size_t(j)])] = 1;

        // The sign carries the type and the size is the vertex count: four triangles give 6 as a
        // strip and -6 as a fan, each followed by six coordinate pairs.
        commands.push_back(Count(besttype == 1 ? bestlen + 2 : -(bestlen + 2)));
        // The first triangle can speak for the run, as NextTriangle only joins triangles with the
        // same facesfront value.
        int facesback = !alias_triangles[besttris[0]].facesfront;
        for (int j = 0; j < bestlen + 2; j++) {
            int k = bestverts[size_t(j)];
            // Vertex numbers do not go into the commands. A vertex is listed again each time a run
            // uses it, and the poses are later laid out in this order.
            vertexorder.push_back(k);
            float s = float(alias_stverts[k].s);
            float t = float(alias_stverts[k].t);
            // The back half of the skin lies to the right, and a seam vertex stores only its front
            // position. On a skin 200 wide, s = 0 becomes 100 for a back-facing run; the added
            // half texel then gives 100.5 / 200 = 0.5025.
            if (facesback && alias_stverts[k].onseam)
                s += float(header->skinwidth / 2);
            commands.push_back(Coord((s + 0.5f) / float(header->skinwidth)));
            commands.push_back(Coord((t + 0.5f) / float(header->skinheight)));
        }
    }
    commands.push_back(Count(0));
    Console_DevPrintf("%3i tri %3i vert %3i cmd\n", header->numtris, int(vertexorder.size()), int(commands.size()));
}

// Puts the command list and then the expanded poses on the hunk. It needs the triangles, texture
// vertices and all poses to be read, and the file buffer to be still there.
void Mod_BuildAliasCommands(ModelRecord*, AliasHeader* header)
{
    std::vector<AliasCommand> commands;
    std::vector<int> vertexorder;
    Mesh_BuildCommandList(header, commands, vertexorder);

    auto* list = static_cast<AliasCommand*>(Hunk_AllocName(int64_t(commands.size() * sizeof(AliasCommand)), mod_loadname));
    memcpy(list, commands.data(), commands.size() * sizeof(AliasCommand));
    header->commands = int(reinterpret_cast<uint8_t*>(list) - reinterpret_cast<uint8_t*>(header));

    header->numposes = alias_numposes;
    // The number of vertices in draw order, repeats included, and not the file's vertex count. It
    // is the stride from one pose to the next in posedata.
    header->poseverts = int(vertexorder.size());
    auto* verts = static_cast<AliasPackedVertex*>(
        Hunk_AllocName(int64_t(alias_numposes) * header->poseverts * int64_t(sizeof(AliasPackedVertex)), mod_loadname));
    header->posedata = int(reinterpret_cast<uint8_t*>(verts) - reinterpret_cast<uint8_t*>(header));
    for (int p = 0; p < alias_numposes; p++) {
        const uint8_t* pose = alias_poses[p];
        // Writes each pose in command order, so the nth coordinate pair belongs to the nth vertex
        // of any pose. If vertexorder holds 5, 2, 5, the file's vertex 5 is stored twice.
        for (int k : vertexorder) {
            memcpy(verts->v, pose + k * 4, 3);
            verts->lightnormalindex = pose[k * 4 + 3];
            verts++;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Flood fill of a skin's background.

void Mod_FillSkinBackground(uint8_t* pixels, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    int fill = FloodFillColour();
    int background = pixels[0];
    // Either value would break the loop below: 255 marks pixels already queued and fill is what
    // finished pixels may receive, so with one of them as background the same pixels would be
    // queued again and again.
    if (background == fill || background == 255)
        return;

    struct Point {
        int16_t x, y;
    };
    // Static to keep the 4096 points off the stack, so two fills must not run at the same time.
    static Point fifo[FLOODFILL_FIFO_SIZE];
    int inpt = 0, outpt = 0;
    fifo[inpt++] = {0, 0};
    while (outpt != inpt) {
        int x = fifo[outpt].x, y = fifo[outpt].y;
        outpt = (outpt + 1) & FLOODFILL_FIFO_MASK;
        // The pixel gets the fill colour unless a neighbour has a colour that is neither
        // background nor 255. The neighbours are looked at left, right, up, down, and the last
        // such colour wins, which carries the colours of the skin's edges into the background.
        int colour = fill;
        uint8_t* pos = pixels + x + int64_t(width) * y;
        auto step = [&](int64_t offset, int dx, int dy) {
            if (pos[offset] == background) {
                // Marking on queueing, not on taking out, lets each pixel enter the queue only
                // once, even when several neighbours reach it.
                pos[offset] = 255;
                fifo[inpt] = {int16_t(x + dx), int16_t(y + dy)};
                inpt = (inpt + 1) & FLOODFILL_FIFO_MASK;
            } else if (pos[offset] != 255) {
                colour = pos[offset];
            }
        };
        // The four edge tests keep step from reading outside the image or wrapping into the next
        // row.
        if (x > 0)
            step(-1, -1, 0);
        if (x < width - 1)
            step(1, 1, 0);
        if (y > 0)
            step(-int64_t(width), 0, -1);
        if (y < height - 1)
            step(width, 0, 1);
        *pos = uint8_t(colour);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading.

// All or nothing: the model is built on the hunk, and the record and the cache get it only
// once the whole file has checked out.
void Mod_LoadAliasModel(ModelRecord* mod, const uint8_t* buffer, int length)
{
    // The model is built on the hunk and copied to the cache: the hunk is given back in any case.
    ModelHunk scratch;
    // Taken before anything is allocated, so the size of the finished block can be worked out from
    // it at the end.
    const int start = scratch.mark;
    ByteReader r(buffer, length);
    // Tested first because the header fields below are read without a check of their own.
    if (length < ALIAS_HEADER_BYTES)
        BadModel("the header is cut short (%i bytes)", length);
    r.u32();  // magic
    int32_t version = r.i32();
    if (version != ALIAS_VERSION)
        Host_Error("%s has wrong version number (%i should be %i)", mod->name, version, ALIAS_VERSION);

    Vector3 scale, scale_origin, eye;
    for (int i = 0; i < 3; i++)
        scale[i] = r.f32();
    for (int i = 0; i < 3; i++)
        scale_origin[i] = r.f32();
    float radius = r.f32();
    for (int i = 0; i < 3; i++)
        eye[i] = r.f32();
    int32_t numskins = r.i32();
    int32_t skinwidth = r.i32();
    int32_t skinheight = r.i32();
    int32_t numverts = r.i32();
    int32_t numtris = r.i32();
    int32_t numframes = r.i32();
    int32_t synctype = r.i32();
    int32_t flags = r.i32();
    r.f32();  // size: the loader computes its own from the file's length

    // Skins of no height or width would have no top-left pixel to start the fill from.
    CheckRange("skin width", skinwidth, 1, MAX_ALIAS_SKIN_WIDTH);
    CheckRange("skin height", skinheight, 1, MAX_ALIAS_SKIN_HEIGHT);
    CheckRange("vertex count", numverts, 0, MAX_ALIAS_VERTS);
    CheckRange("triangle count", numtris, 0, MAX_ALIAS_TRIS);
    CheckRange("frame count", numframes, 1, MAX_ALIAS_FRAMES);

    // Must be the first hunk allocation of the load: every stored offset counts from it and the
    // final copy starts at it. The frame descriptions sit in the same allocation, right behind the
    // header.
    auto* header = static_cast<AliasHeader*>(
        Hunk_AllocName(int64_t(sizeof(AliasHeader)) + int64_t(numframes) * int64_t(sizeof(AliasFrameDesc)), mod_loadname));
    header->boundingradius = radius;
    header->numskins = numskins;
    header->skinwidth = skinwidth;
    header->skinheight = skinheight;
    header->numverts = numverts;
    header->numtris = numtris;
    header->numframes = numframes;
    // Roughly an eleventh of the file's length: 110000 bytes give about 10000.
    header->size = float(length * 0.0909090909);
    header->scale = scale;
    header->scale_origin = scale_origin;
    header->eyeposition = eye;

    Mod_LoadAliasSkins(header, r);

    // Each texture vertex is three 32-bit words, 12 bytes, and each triangle four, 16 bytes.
    // Checking the whole array once lets the loops read without a test per value.
    if (!r.holds(numverts, 12))
        BadModel("the file ends inside its texture vertices");
    for (int i = 0; i < numverts; i++) {
        alias_stverts[i].onseam = r.i32();
        alias_stverts[i].s = r.i32();
        alias_stverts[i].t = r.i32();
    }
    if (!r.holds(numtris, 16))
        BadModel("the file ends inside its triangles");
    for (int i = 0; i < numtris; i++) {
        alias_triangles[i].facesfront = r.i32();
        for (int& v : alias_triangles[i].vertindex) {
            v = r.i32();
            // These numbers later index the texture vertices and the pose bytes directly. With a
            // vertex count of 0, any triangle at all is refused here.
            if (v < 0 || v >= numverts)
                BadModel("triangle %i has a bad vertex number %i", i, v);
        }
    }

    // The pose count and bounds are shared by all loads and still hold the last model's values, so
    // they are reset before the first frame.
    alias_numposes = 0;
    for (int j = 0; j < 3; j++) {
        // Starting values that any byte replaces or equals. At least one frame is guaranteed by
        // the range check, so real bounds always take their place.
        alias_bboxmin[j] = 255;
        alias_bboxmax[j] = -255;
    }
    AliasFrameDesc* frames = Alias_FrameDescs(header);
    for (int i = 0; i < numframes; i++) {
        int32_t type = r.i32();
        if (r.bad)
            BadModel("the file ends inside its frames");
        if (type == ALIAS_SINGLE)
            Mod_ReadAliasPose(r, &frames[i], numverts);
        else
            Mod_ReadAliasPoseGroup(r, &frames[i], i, numverts);
    }

    Mod_BuildAliasCommands(mod, header);

    mod->flags = flags;
    mod->synctype = synctype;
    mod->numframes = numframes;
    mod->type = ModelAlias;
    mod->generation = 1;
    for (int j = 0; j < 3; j++) {
        // Turns the byte bounds into model units: a byte of 200 with scale 0.5 and origin -24
        // gives 76.
        mod->mins[j] = float(alias_bboxmin[j]) * scale[j] + scale_origin[j];
        mod->maxs[j] = float(alias_bboxmax[j]) * scale[j] + scale_origin[j];
    }
    // The name table goes first, so whatever the model script then sets on the record is not
    // overwritten by it.
    Mod_ApplyBuiltinEffects(mod);
    RScript_ApplyModelScript(mod->name, mod);

    // Everything from the header on moves into the cache as one block; offsets inside it are
    // relative to the header, so they hold wherever the cache puts it.
    int end = Hunk_GetLowMark();
    // The low mark was taken before the header's allocation, whose own hunk header comes first and
    // is left out. Hunk headers of the later allocations stay inside the block, which keeps the
    // stored offsets right.
    int64_t total = int64_t(end) - start - HUNK_HEADER_SIZE;
    void* data = Cache_Alloc(&mod->cache, total, mod_loadname);
    // The copy has to happen while the hunk still holds the model. If the cache gives no memory,
    // nothing is copied.
    if (data)
        memcpy(data, header, size_t(total));
}

// ---------------------------------------------------------------------------------------------
// Built-in effects by model name.

namespace {

// Exact and case-sensitive; Pre below tests only the start of the name, so "progs/bolt" also
// covers "progs/bolt2.mdl".
int Is(const char* name, const char* text) { return !strcmp(name, text); }
int Pre(const char* name, const char* text) { return !strncmp(name, text, strlen(text)); }

void Glow(ModelRecord* m, float red, float green, float blue)
{
    m->glow_colour[0] = red;
    m->glow_colour[1] = green;
    m->glow_colour[2] = blue;
}

// The first match ends the chain, and names it doesn't list keep the radius of 0 set by the
// caller.
void GlowRadius(ModelRecord* m, const char* n)
{
    if (Is(n, "progs/fire.spr")) {
        m->effect_kind = 10;
        m->halo_size = 10;
    } else if (Is(n, "progs/s_explod.spr")) {
        m->effect_kind = 38;
        m->halo_size = 10;
    } else if (Is(n, "progs/missile.mdl") || Is(n, "progs/multimisil.mdl") || Is(n, "progs/plasma.mdl")) {
        m->glow_radius = 6;
    } else if (Pre(n, "progs/glow_") || Pre(n, "progs/bolt") || Is(n, "progs/laser.mdl")) {
        m->glow_radius = 24;
    } else if (Is(n, "progs/floater.mdl")) {
        m->glow_radius = 94;
    } else if (Is(n, "progs/fx_enginefire.mdl") || Is(n, "progs/fx_ffire.mdl")) {
        m->glow_radius = 30;
    } else if (Is(n, "progs/star2.mdl")) {
        m->glow_radius = 10;
    }
}

// Colours are matched by full name only, so a model taken in by a prefix in GlowRadius stays black
// here unless it is listed too.
void GlowColour(ModelRecord* m, const char* n)
{
    if (Is(n, "progs/missile.mdl")) {
        Glow(m, 0.7f, 0.49f, 0.28f);
    } else if (Is(n, "progs/plasma.mdl")) {
        Glow(m, 0, 0.7f, 0);
    } else if (Is(n, "progs/bolt.mdl") || Is(n, "progs/fx_enginefire.mdl") || Is(n, "progs/fx_ffire.mdl") ||
               Is(n, "progs/laser.mdl")) {
        Glow(m, 0.2f, 0.06f, 0.06f);
    } else if (Is(n, "progs/bolt2.mdl") || Is(n, "progs/floater.mdl") || Is(n, "progs/star2.mdl") ||
               Is(n, "progs/bolt3.mdl")) {
        Glow(m, 0.06f, 0.06f, 0.2f);
    } else if (Is(n, "progs/gexp.mdl")) {
        m->glow_radius = 20;
        Glow(m, 0.7f, 0.49f, 0.28f);
    }
}

void EffectAndHalo(ModelRecord* m, const char* n)
{
    // A negative argument means "leave as it is", so an entry can set the kind, the halo or both.
    auto set = [m](int kind, int halo) {
        if (kind >= 0)
            m->effect_kind = kind;
        if (halo >= 0)
            m->halo_size = halo;
    };
    if (Is(n, "progs/missile.mdl"))
        set(1, -1);
    else if (Pre(n, "progs/fire2") || Pre(n, "progs/flame2"))
        set(4, 90);
    else if (Pre(n, "progs/fire") || Pre(n, "progs/flame"))
        set(2, 90);
    else if (Is(n, "progs/quaddama.mdl"))
        set(-1, 90);
    else if (Is(n, "progs/lavaball.mdl"))
        set(9, 220);
    else if (Is(n, "progs/bolt.mdl"))
        set(3, 10);
    else if (Is(n, "progs/k_spike.mdl"))
        set(3, 40);
    else if (Is(n, "progs/floater.mdl") || Is(n, "progs/star2.mdl"))
        set(6, -1);
    else if (Is(n, "progs/bolt2.mdl"))
        set(17, -1);
    else if (Is(n, "progs/s_spike.mdl") || Is(n, "progs/spike.mdl"))
        set(20, -1);
    else if (Is(n, "progs/laser.mdl"))
        set(19, -1);
    else if (Is(n, "progs/s_light.spr")) {
        set(19, 100);
        m->glow_radius = 20;
        Glow(m, 0.8f, 0.8f, 0.8f);
    } else if (Pre(n, "progs/glow_"))
        set(15, -1);
}

// The position in this list is stored as monster_index, so reordering or inserting names changes
// the numbers: "progs/ogre.mdl" is 4.
const char* const monster_models[] = {
    "progs/player.mdl", "progs/soldier.mdl", "progs/enforcer.mdl", "progs/demon.mdl",
    "progs/ogre.mdl",   "progs/knight.mdl",  "progs/shambler.mdl",
};

// One effect kind reachable by a long or a short model name; the second name may be null.
struct CarrierKind {
    const char* names[2];
    int kind;
};
const CarrierKind carrier_kinds[] = {
    {{"progs/fx_enginefire.mdl", "progs/fx_ffire.mdl"}, 8},
    {{"progs/fx_enginefire2.mdl", "progs/fx_fflux.mdl"}, 9},
    {{"progs/fx_bigfire.mdl", "progs/fx_bfire.mdl"}, 10},
    {{"progs/fx_fireblue.mdl", "progs/fx_fblue.mdl"}, 6},
    {{"progs/fx_fogmaker.mdl", "progs/fx_fm.mdl"}, 11},
    {{"progs/fx_sparkshower.mdl", "progs/fx_sprks.mdl"}, 14},
    {{"progs/fx_fogmakerlite.mdl", "progs/fx_fmlit.mdl"}, 12},
    {{"progs/fx_waterfall.mdl", "progs/fx_wfall.mdl"}, 13},
    {{"progs/fx_alien.mdl", nullptr}, 16},
    {{"progs/fx_sun.mdl", nullptr}, 18},
    {{"progs/fx_lux.mdl", nullptr}, 21},
    {{"progs/fx_glow.mdl", nullptr}, 22},
    {{"progs/fx_vore.mdl", nullptr}, 33},
    {{"progs/fx_light.mdl", nullptr}, 34},
};

// Runs after EffectAndHalo, so a kind set here replaces the one chosen there. The families are
// tried in order and the first match returns.
void KindByFamily(ModelRecord* m, const char* n)
{
    if (Is(n, "progs/multimisil.mdl")) {
        m->effect_kind = 7;
        return;
    }
    if (Pre(n, "progs/fx_")) {
        // Cleared before the lookup, so every "progs/fx_" model loses its mesh, even one whose
        // name is not in carrier_kinds.
        m->draw_mesh = 0;
        for (const CarrierKind& c : carrier_kinds) {
            // The null test comes first because strcmp must not be given a null pointer.
            if (Is(n, c.names[0]) || (c.names[1] && Is(n, c.names[1]))) {
                m->effect_kind = c.kind;
                return;
            }
        }
        return;
    }
    if (Pre(n, "progs/gib")) {
        m->effect_kind = 23;
        return;
    }
    if (Pre(n, "progs/grx_")) {
        m->effect_kind = 24;
        return;
    }
    if (Pre(n, "progs/candle") || Pre(n, "progs/lantern")) {
        m->effect_kind = 25;
        return;
    }
    for (int i = 0; i < int(sizeof monster_models / sizeof monster_models[0]); i++) {
        if (Is(n, monster_models[i])) {
            m->effect_kind = 27;
            m->monster_index = i;
            return;
        }
    }
    if (Is(n, "progs/v_spike.mdl")) {
        m->effect_kind = 6;
        m->glow_radius = 10;
        Glow(m, 0.8f, 0.2f, 0.8f);
    }
}

// Decides by name alone; the caller adds the models that have a halo or are fullbright.
int NoShadow(const char* n)
{
    static const char* const exact[] = {
        "progs/lavaball.mdl", "progs/laser.mdl", "progs/boss.mdl",    "progs/oldone.mdl",
        "progs/missile.mdl",  "progs/grenade.mdl", "progs/spike.mdl", "progs/s_spike.mdl",
        "progs/zom_gib.mdl",  "progs/star2.mdl",
    };
    static const char* const prefixes[] = {
        "progs/v_", "progs/bolt", "progs/gib", "progs/h_", "progs/fx_", "progs/flame",
    };
    for (const char* e : exact) {
        if (Is(n, e))
            return 1;
    }
    for (const char* p : prefixes) {
        if (Pre(n, p))
            return 1;
    }
    return 0;
}

int Fullbright(const char* n)
{
    return Is(n, "progs/laser.mdl") || Is(n, "progs/lavaball.mdl") || Is(n, "progs/gexp.mdl") ||
           Pre(n, "progs/bolt") || Pre(n, "progs/flame");
}

}  // namespace

// Sets defaults, then runs the tables from general to specific, each free to overwrite the last.
// draw_mesh must be 1 before KindByFamily, which may clear it.
void Mod_ApplyBuiltinEffects(ModelRecord* m)
{
    const char* n = m->name;
    m->draw_mesh = 1;
    m->glow_radius = 0;
    Glow(m, 0, 0, 0);
    GlowRadius(m, n);
    GlowColour(m, n);
    EffectAndHalo(m, n);
    KindByFamily(m, n);
    if (Is(n, "progs/flare.spr") || Is(n, "progs/bigflare.spr")) {
        m->glow_radius = 40;
        Glow(m, 0.7f, 0.7f, 0.7f);
    }
    m->no_shadow = NoShadow(n);
    m->fullbright = Fullbright(n);
    // Adds to the name lists: "progs/quaddama.mdl" is in none of them, but its halo of 90 turns
    // its shadow off.
    if (m->halo_size || m->fullbright)
        m->no_shadow = 1;
    // Must follow the shadow test. "progs/fire.mdl" gets kind 2 and halo 90, loses its shadow
    // because of that halo, and only then has the halo removed.
    if (m->effect_kind == 2)
        m->halo_size = 0;
}
