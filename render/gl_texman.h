// Texture manager and image loaders (placeholder header: holds only what other modules need so far).
#pragma once

#include <cstdint>

// The size of the image a decoder returned last; the caller reads it right after the call.
extern int img_width;
extern int img_height;

// Bytes of a texture identifier buffer (63 characters and the zero): GL_LoadTexture may
// rename the identifier in the caller's buffer.
constexpr int GL_TEXTURE_IDENT_SIZE = 64;
// Registers and uploads a texture (bytes per pixel 1 or 4); an identical earlier upload
// (identifier, pixel checksum, size) gives its number again. Nothing is uploaded on a
// dedicated server.
int GL_LoadTexture(char* identifier, int width, int height, const uint8_t* data, int mipmap,
                   int alpha, int bytes_per_pixel);
// An external image for the name, uploaded; 0 when none (or on a dedicated server).
int GL_LoadExternalTexture(const char* name, int complain, int mipmap);
// The external-image search: RGBA pixels (release with mss_deallocate) of img_width x
// img_height, or null.
uint8_t* loadimage(const char* name, int complain);
