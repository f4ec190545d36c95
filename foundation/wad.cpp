// WAD2 and WAD3 libraries (see wad.h).
#include "foundation/wad.h"

WadTextureSlot wad_texture_slots[MAX_WAD3_TEXTURES];

void W_LoadWadFile(const char*) {}
WadLumpInfo* W_GetLumpinfo(const char*) { return nullptr; }
uint8_t* W_LumpData(const char*) { return nullptr; }
void W_SwapPicHeader(WadPicHeader*) {}
int W_ReadPicHeader(const uint8_t*, int32_t, WadPicHeader*) { return 0; }
void W_CanonName(const char* name, char out[WAD_NAME_BYTES])
{
    int i = 0;
    for (; i < WAD_NAME_BYTES && name[i]; i++)
        out[i] = (name[i] >= 'A' && name[i] <= 'Z') ? char(name[i] + 32) : name[i];
    for (; i < WAD_NAME_BYTES; i++)
        out[i] = 0;
}
void W_LoadTextureWadFile(const char*, int) {}
uint8_t* W_GetTexture(const char*) { return nullptr; }
uint8_t* W_MipToRGBA(const uint8_t*, int32_t) { return nullptr; }
