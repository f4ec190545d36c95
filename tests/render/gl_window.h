// The window and OpenGL context of the drawing tests (the offscreen driver's software renderer),
// and the frame's pixels read back. A fixture opens the window in its set-up (skipping where no
// context can be made) and closes it in its tear-down; everything else it needs (the renderer's
// start-up, sizes, draw state) stays its own.
#pragma once

#include <cstdint>
#include <vector>

// Opens a width x height window with a context and marks the context usable for the renderer
// (vid_gl_context 1); false where none can be made.
bool GLTest_Open(const char* title, int width, int height);
// Deletes the context, closes the window and shuts the window layer down (vid_gl_context 0).
void GLTest_Close();

// Once drawing has finished: the RGBA pixels of the width x height block from (x, y), bottom
// row first.
std::vector<uint8_t> GLTest_ReadPixels(int width, int height, int x = 0, int y = 0);
// The same for the one pixel at (x, y).
void GLTest_ReadPixel(int x, int y, uint8_t rgba[4]);
