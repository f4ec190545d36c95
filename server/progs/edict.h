// Edicts and entity text (placeholder header: holds only what the game-program loader and
// interpreter need so far; the edict module takes it over).
#pragma once

struct Edict;

// Console text of an edict's fields ("FREE" for a free one), and of edict number n.
void ED_PrintFields(Edict* edict);
void ED_PrintNumber(int number);
// Texts of a global for the statement printer: "%i(%s)%s" padded, and without the value.
const char* PR_GlobalText(int offset);
const char* PR_GlobalNameText(int offset);
