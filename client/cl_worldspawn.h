// The world entity's keys: the client takes the sky, fog and texture-library keys from a
// map's entity text when the map loader reads it (before it looks textures up).
// Depends on: the token parser, cvars (fog colours, gl_themefolder), the sky, the WAD3
// libraries, the console.
#pragma once

// Bytes kept of a key and of a value, terminators included.
constexpr int WORLDSPAWN_KEY_SIZE = 128;
constexpr int WORLDSPAWN_VALUE_SIZE = 4096;

// text: a map's entity text, may be null.
void CL_ParseWorldspawnKeys(const char* text);
