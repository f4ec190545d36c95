// Image decoders for TGA, PCX and JPEG files (PNG is in png_loader.h), and the file reading
// they share. Every decoder returns a new block of img_width x img_height RGBA pixels, top
// row first, from the debug allocator (release it with mss_deallocate), or null; it leaves
// the size in img_width and img_height (0 x 0 on failure). Each header field is checked
// against the file's length and against IMAGE_MAX_SIDE before any buffer is sized, and a run
// never writes past its row or the image.
// Depends on: the debug allocator, the console, the host (the recoverable TGA error), libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>

// Sides longer than this are refused by every decoder: 4096 x 4096 RGBA is 64 MiB, more
// than any texture the renderer can use (uploads are scaled to 1024 at most).
constexpr int IMAGE_MAX_SIDE = 4096;
// Files longer than this are not read into memory.
constexpr int IMAGE_MAX_FILE_BYTES = 64 << 20;

constexpr int TGA_HEADER_BYTES = 18;
constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_PALETTE_BYTES = 768;
// The largest xmax and ymax a PCX header may hold (so 1025 pixels a side).
constexpr int PCX_MAX_COORD = 1024;

// Reads `length` bytes from the file's current position into a new debug-allocator block
// (one zero byte after them) and closes the file. Null, with a message naming `path`, when
// the length is out of range or the file is shorter.
uint8_t* Image_ReadFile(FILE* file, int length, const char* path);
// A new block of width x height RGBA pixels (both checked by the caller).
uint8_t* Image_AllocPixels(int width, int height, const char* module);

// The decoders of an open file of `length` bytes (as the search path gives it); each closes
// the file and releases its buffers whether or not the image decodes. `path` is for messages.
// A TGA of an unsupported type or depth is a recoverable error (Host_Error).
uint8_t* LoadTGA(FILE* file, int length, const char* path);
uint8_t* LoadPCXImage(FILE* file, int length, const char* path);
uint8_t* LoadJPGImage(FILE* file, int length, const char* path);

// The same decoders over bytes already in memory.
uint8_t* Image_DecodeTGA(const uint8_t* data, int length, const char* path);
uint8_t* Image_DecodePCX(const uint8_t* data, int length, const char* path);
uint8_t* Image_DecodeJPG(const uint8_t* data, int length, const char* path);
// The TGA decoder for a picture a server or the console names: an unsupported type or depth
// is no image (the caller reports the picture it could not make), never the end of the game.
uint8_t* Image_DecodeTGAOrRefuse(const uint8_t* data, int length, const char* path);
