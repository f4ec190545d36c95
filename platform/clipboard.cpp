// Clipboard over SDL_GetClipboardText and SDL_SetClipboardText.
#include "platform/clipboard.h"

#include <SDL.h>
#include <cstring>

int Clipboard_GetText(char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    // SDL's clipboard belongs to its video subsystem; asking without it only sets an error.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return 0;
    char* text = SDL_GetClipboardText();
    if (!text)
        return 0;
    const size_t length = strnlen(text, size_t(size) - 1);
    memcpy(out, text, length);
    out[length] = 0;
    SDL_free(text);
    return int(length);
}

int Clipboard_SetText(const char* text)
{
    if (!text || !SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    return SDL_SetClipboardText(text) == 0 ? 1 : 0;
}
