// Texture manager and image loaders (placeholder header: holds only what other modules need so far).
#pragma once

// The size of the image a decoder returned last; the caller reads it right after the call.
extern int img_width;
extern int img_height;
