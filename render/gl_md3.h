// Second- and third-generation models. "YVP2" (version 8): one skin set, vertices packed per
// frame with the frame's own scale and offset, drawn from a strip-and-fan command list with
// frame interpolation and a ground shadow. "YVP3": several named surfaces with 16-bit vertex
// positions (1/64 units) drawn without interpolation, whose textures may come from ".skin"
// text files beside the model. Both are loaded into one cache block each; every offset, count
// and index of either file and of a ".skin" file is checked against the bytes it came in.
// Depends on: the model table, memory (cache, zone), the file system, the texture manager,
// the model scripts, the alias module (built-in effects, shading table), the model effects and
// coronas (drawing), the console, the host.
#pragma once

#include <cstdint>

struct ModelRecord;
struct RenderEntity;

constexpr int K2_VERSION = 8;
constexpr int K2_HEADER_WORDS = 17;
constexpr int K2_SKIN_NAME = 64;
constexpr int K2_FRAME_NAME = 16;
constexpr int K2_MAX_TRIS = 4096;
constexpr int K2_MAX_VERTS = 2048;
constexpr int K2_MAX_FRAMES = 1024;
constexpr int K2_MAX_SKINS = 32;
// The end offset plus this slack must stay below K2_MAX_BLOCK.
constexpr int K2_BLOCK_SLACK = 4164;
constexpr int K2_MAX_BLOCK = 4300800;

constexpr int K3_HEADER_BYTES = 108;
constexpr int K3_NAME = 64;
constexpr int K3_FRAME_BYTES = 56;    // mins, maxs, origin (floats), radius, name[16]
constexpr int K3_SURFACE_BYTES = 108; // magic, name, flags, five counts, five offsets
constexpr int K3_MAX_SKIN_FILES = 16;

// One packed YVP2 vertex: x, y, z bytes and a light-normal index.
struct K2Vertex {
    uint8_t v[3];
    uint8_t lightnormalindex;
};

// A loaded YVP2 frame; numverts K2Vertex follow it.
struct K2Frame {
    float scale[3];
    float translate[3];
    char name[K2_FRAME_NAME];
};

// The loaded YVP2 block: this header, then the skin textures (int each), the triangles (six
// uint16 each), the frames and the command words, each found by its offset from the block's
// start. A command word is a count (positive strip, negative fan, 0 end) followed per vertex
// by float s, float t and an int vertex number already checked against numverts.
struct K2Header {
    int skinwidth, skinheight;
    int framesize;  // bytes of one loaded frame (K2Frame and its vertices)
    int numskins, numverts, numst, numtris, numglcmds, numframes;
    int ofs_skins, ofs_tris, ofs_frames, ofs_glcmds, ofs_end;
};

inline int* K2_SkinTextures(K2Header* h)
{
    return reinterpret_cast<int*>(reinterpret_cast<uint8_t*>(h) + h->ofs_skins);
}
inline K2Frame* K2_Frame(K2Header* h, int frame)
{
    return reinterpret_cast<K2Frame*>(reinterpret_cast<uint8_t*>(h) + h->ofs_frames +
                                      int64_t(frame) * h->framesize);
}
inline K2Vertex* K2_FrameVerts(K2Frame* frame)
{
    return reinterpret_cast<K2Vertex*>(frame + 1);
}
inline int32_t* K2_Commands(K2Header* h)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(h) + h->ofs_glcmds);
}

// A loaded YVP3 surface (the file's fields, converted). After loading, numshaders holds the
// number of skin slots, ofs_shaders points to their texture numbers and ofs_xyz to the float
// positions (numverts x numframes x 3); offsets are from the surface record.
struct K3Surface {
    char name[K3_NAME];
    int flags;
    int numframes, numshaders, numverts, numtris;
    int ofs_tris;  // int indices[3] per triangle, each checked against numverts
    int ofs_shaders, ofs_st, ofs_xyz, ofs_end;
};

// The loaded YVP3 block: this header, the surface records, then each surface's triangles,
// texture coordinates, skin texture numbers and float positions.
struct K3Header {
    char name[K3_NAME];
    int flags;
    int numframes, numtags, numsurfaces, numskins;
    float mins[3], maxs[3];  // of the first frame
    int ofs_surfaces;
    int size;
};

inline K3Surface* K3_Surface(K3Header* h, int index)
{
    return reinterpret_cast<K3Surface*>(reinterpret_cast<uint8_t*>(h) + h->ofs_surfaces) + index;
}
template <typename T>
inline T* K3_SurfaceData(K3Surface* s, int offset)
{
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(s) + offset);
}

// YVP2 and YVP3 loaders (length: the file's size).
void Mod_LoadK2AliasModel(ModelRecord* model, const uint8_t* buffer, int length);
void Mod_LoadK3Model(ModelRecord* model, const uint8_t* buffer, int length);

// Lists ".skin" (or other) files matching pattern along the directory entries of the search
// path: each result is the pattern's folder part plus the found name (with folder_flag, the
// entry's folder in front as "%s/%s%s"), a new zone string (release with Z_Free). Returns the
// count, at most maximum.
int Mod_FindSkinFiles(const char* pattern, char** names, int maximum, int folder_flag);

// Splits ".skin" text into (surface, path) lines; the character just before each line end and
// before the end of the text is dropped. Calls found for each line holding a comma.
void Mod_ParseSkinText(const char* text, int length,
                       void (*found)(const char* surface, const char* path, void* context),
                       void* context);

// YVP2 interpolation: the frame blend for an entity drawn with this frame at this client time
// (restarts at 0 on a frame change or a new model, then rises ten frames per second to 1).
float R_K2FrameBlend(RenderEntity* ent, ModelRecord* model, int frame, double client_time,
                     int* previous, int* current);

// Drawing (the entity pass sets transform, texture and light first).
void R_SetupK2AliasFrame(int frame, K2Header* header, RenderEntity* ent);
void R_DrawK2FrameLerp(RenderEntity* ent, K2Header* header, int previous, int current, float blend);
void R_DrawK2Shadow(RenderEntity* ent, K2Header* header, int previous, int current, float blend);
void R_DrawK3Model(RenderEntity* ent);
