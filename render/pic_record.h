// The 2-D picture record the drawing code hands out and the texture scripts draw: a type with
// no code, so that a unit that reads a picture's fields needs none of the drawing module.
// Depends on: nothing.
#pragma once

// A 2-D picture: its size, texture number and texture coordinates (0, 0, 1, 1 as built), and
// the texture-script index drawing it (0 none; only the console background has one).
struct PicRecord {
    int width;
    int height;
    int texnum;
    float s0, t0, s1, t1;
    int script;
};
