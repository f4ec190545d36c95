// PNG decoder: the whole file is read into memory and handed to libpng through a read
// function that copies from that buffer and fails a read past its end. Palette, grey and
// transparency are expanded so every accepted image comes out as 8-bit RGBA, top row first,
// in a debug-allocator block of img_width x img_height pixels; other bit depths (16) are
// refused. A libpng error ends that one load without an image.
// Depends on: image_loaders (file reading, limits), the debug allocator, the console, libpng.
#pragma once

#include <cstdint>
#include <cstdio>

// Closes the file whether or not the image decodes.
uint8_t* LoadPNGImage(FILE* file, int length, const char* path);
uint8_t* Image_DecodePNG(const uint8_t* data, int length, const char* path);
