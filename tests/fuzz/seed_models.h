// Small valid second- and third-generation models for the seed corpus and for the targets that
// need one beside their own input (the content kit has no writer for these two formats).
#pragma once

#include "tools/kit/bytes.h"

#include <string>
#include <vector>

// A YVP2 model: one triangle, one strip command, two frames.
inline std::vector<uint8_t> Seed_MakeK2(int numframes = 2)
{
    const int numverts = 3, numst = 3, numtris = 1, numskins = 1;
    const int framesize = 40 + 4 * numverts;
    const int numglcmds = 1 + 3 * 3 + 1;
    KitWriter w;
    const int ofs_skins = 68;
    const int ofs_st = ofs_skins + 64 * numskins;
    const int ofs_tris = ofs_st + 4 * numst;
    const int ofs_frames = ofs_tris + 12 * numtris;
    const int ofs_glcmds = ofs_frames + framesize * numframes;
    const int ofs_end = ofs_glcmds + 4 * numglcmds;
    w.raw("YVP2", 4);
    for (int v : {8, 8, 8, framesize, numskins, numverts, numst, numtris, numglcmds, numframes,
                  ofs_skins, ofs_st, ofs_tris, ofs_frames, ofs_glcmds, ofs_end})
        w.i32(v);
    w.str("skins/k2_0", 64);
    for (int i = 0; i < numst; i++) {
        w.i16(int16_t(i));
        w.i16(int16_t(i));
    }
    for (int v : {0, 1, 2, 0, 1, 2})
        w.u16(uint16_t(v));
    for (int f = 0; f < numframes; f++) {
        for (int k = 0; k < 3; k++)
            w.f32(2);
        for (int k = 0; k < 3; k++)
            w.f32(10);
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
        w.i32(v);
    }
    w.i32(0);
    return w.bytes;
}

// A YVP3 model: one frame and the named surfaces, each a triangle over `frames` frames.
inline std::vector<uint8_t> Seed_MakeK3(const std::vector<std::string>& surfaces, int frames = 1)
{
    KitWriter w;
    w.raw("YVP3", 4);
    w.i32(15);
    w.str("model", 64);
    w.i32(0);
    w.i32(1);
    w.i32(0);
    w.i32(int32_t(surfaces.size()));
    w.i32(0);
    w.i32(108);       // frames
    w.i32(108 + 56);  // tags
    w.i32(108 + 56);  // surfaces
    const size_t end_at = w.size();
    w.i32(0);
    for (float v : {-1.f, -2.f, -3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 0.f, 7.f})
        w.f32(v);
    w.str("f0", 16);
    for (const std::string& name : surfaces) {
        const int shaders = 1;
        const int ofs_tris = 108, ofs_shaders = ofs_tris + 12, ofs_st = ofs_shaders + 68 * shaders;
        const int ofs_xyz = ofs_st + 8 * 3, ofs_end = ofs_xyz + 8 * 3 * frames;
        w.raw("YVP3", 4);
        w.str(name, 64);
        for (int v : {0, frames, shaders, 3, 1, ofs_tris, ofs_shaders, ofs_st, ofs_xyz, ofs_end})
            w.i32(v);
        w.i32(0);
        w.i32(1);
        w.i32(2);
        w.str("models/" + name + ".tga", 64);
        w.i32(0);
        for (int i = 0; i < 6; i++)
            w.f32(0.5f);
        for (int f = 0; f < frames; f++) {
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
