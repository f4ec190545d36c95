// Small second- and third-generation models (the content kit has no writer for these two
// formats): valid ones for the seed corpus and for the fuzz targets that need one beside their
// own input, and, through their specs, the broken variants the model loader's tests refuse.
#pragma once

#include "tools/kit/bytes.h"

#include <string>
#include <vector>

// A YVP2 model: one triangle of three vertices, one strip command, frames whose vertices are
// byte b of axis k = frame + k, scaled by 2 and moved by translate.
struct K2Spec {
    int version = 8;
    int numskins = 1;
    int numframes = 2;
    float translate = 10;
    int tri_vertex = 2;
    int cmd_vertex = 2;
    bool end_commands = true;
};

inline std::vector<uint8_t> Seed_WriteK2(const K2Spec& spec)
{
    const int numverts = 3, numst = 3, numtris = 1;
    const int framesize = 40 + 4 * numverts;
    const int numglcmds = 1 + 3 * 3 + (spec.end_commands ? 1 : 0);
    KitWriter w;
    int ofs_skins = 68;
    int ofs_st = ofs_skins + 64 * spec.numskins;
    int ofs_tris = ofs_st + 4 * numst;
    int ofs_frames = ofs_tris + 12 * numtris;
    int ofs_glcmds = ofs_frames + framesize * spec.numframes;
    int ofs_end = ofs_glcmds + 4 * numglcmds;
    w.raw("YVP2", 4);
    for (int v : {spec.version, 8, 8, framesize, spec.numskins, numverts, numst, numtris, numglcmds,
                  spec.numframes, ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds, ofs_end})
        w.i32(v);
    for (int i = 0; i < spec.numskins; i++)
        w.str("skins/k2_" + std::to_string(i), 64);
    for (int i = 0; i < numst; i++) {
        w.i16(int16_t(i));
        w.i16(int16_t(i));
    }
    w.u16(0);
    w.u16(1);
    w.u16(uint16_t(spec.tri_vertex));
    w.u16(0);
    w.u16(1);
    w.u16(2);
    for (int f = 0; f < spec.numframes; f++) {
        for (int k = 0; k < 3; k++)
            w.f32(2);
        for (int k = 0; k < 3; k++)
            w.f32(spec.translate);
        w.str("frame" + std::to_string(f), 16);
        for (int v = 0; v < numverts; v++) {
            for (int k = 0; k < 3; k++)
                w.u8(uint8_t(f + k + v));
            w.u8(0);
        }
    }
    w.i32(3);
    for (int v = 0; v < 3; v++) {
        w.f32(0.25f * v);
        w.f32(0.5f);
        w.i32(v == 2 ? spec.cmd_vertex : v);
    }
    if (spec.end_commands)
        w.i32(0);
    return w.bytes;
}

// The same with the defaults: two frames unless asked.
inline std::vector<uint8_t> Seed_MakeK2(int numframes = 2)
{
    K2Spec spec;
    spec.numframes = numframes;
    return Seed_WriteK2(spec);
}

// A YVP3 model: one frame record and the given surfaces, each a triangle of three vertices
// over `frames` frames with `shaders` shader records.
struct K3Surf {
    std::string name;
    int shaders = 1;
    int frames = 1;
    int tri_vertex = 2;
};

inline std::vector<uint8_t> Seed_WriteK3(const std::vector<K3Surf>& surfs)
{
    KitWriter w;
    w.raw("YVP3", 4);
    w.i32(15);
    w.str("model", 64);
    w.i32(0);
    w.i32(1);
    w.i32(0);
    w.i32(int32_t(surfs.size()));
    w.i32(0);
    w.i32(108);                 // frames
    w.i32(108 + 56);            // tags
    w.i32(108 + 56);            // surfaces
    size_t end_at = w.size();
    w.i32(0);
    for (float v : {-1.f, -2.f, -3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 0.f, 7.f})
        w.f32(v);
    w.str("f0", 16);
    for (const K3Surf& s : surfs) {
        int ofs_tris = 108, ofs_shaders = ofs_tris + 12, ofs_st = ofs_shaders + 68 * s.shaders;
        int ofs_xyz = ofs_st + 8 * 3, ofs_end = ofs_xyz + 8 * 3 * s.frames;
        w.raw("YVP3", 4);
        w.str(s.name, 64);
        for (int v : {0, s.frames, s.shaders, 3, 1, ofs_tris, ofs_shaders, ofs_st, ofs_xyz, ofs_end})
            w.i32(v);
        w.i32(0);
        w.i32(1);
        w.i32(s.tri_vertex);
        for (int i = 0; i < s.shaders; i++) {
            w.str("models/" + s.name + ".tga", 64);
            w.i32(i);
        }
        for (int i = 0; i < 6; i++)
            w.f32(0.5f);
        for (int f = 0; f < s.frames; f++) {
            for (int v = 0; v < 3; v++) {
                w.i16(int16_t(64 * (f + 1)));
                w.i16(int16_t(-32));
                w.i16(int16_t(v * 128));
                w.u16(0);
            }
        }
    }
    w.patch_i32(end_at, int32_t(w.size()));
    return w.bytes;
}

// The same with the defaults: the named surfaces, each over `frames` frames.
inline std::vector<uint8_t> Seed_MakeK3(const std::vector<std::string>& surfaces, int frames = 1)
{
    std::vector<K3Surf> surfs;
    for (const std::string& name : surfaces)
        surfs.push_back({name, 1, frames});
    return Seed_WriteK3(surfs);
}
