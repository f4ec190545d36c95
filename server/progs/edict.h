// Edicts, entity text and map spawning: server entities are taken from and returned to the
// level's edict array here; entity text (a map's entity lump, the entity and globals blocks of
// save games) is parsed into edicts and the program's globals; a map's entities are spawned
// through the program's spawn functions, with the engine's own conversions for some class
// names (lights shown as models or turned into monsters, foreign map entities written as
// static entities); and edicts, globals and values are printed for the console and written
// as save text.
//
// Strings in entity text: ED_NewString reads "\n" as a newline, "\\" as one backslash and
// "\xHH" (two hexadecimal digits) as that byte; a backslash before any other character stays
// one backslash and the character is dropped; a backslash at the very end is kept. The save
// writers (ED_SaveEdict, ED_SaveGlobals) write a string value with a backslash as "\\", a
// newline as "\n", and '"', '{' and '}' as "\x22", "\x7b" and "\x7d", so a value can never end
// its quoted token or its block early and reads back exactly through ED_ParseEdict /
// ED_ParseGlobals.
//
// Everything read from entity text or the program is range-checked: entity numbers, field and
// function names, field offsets, string offsets and function indexes.
// Depends on: the game program (progs.h, pr_exec.h, pr_strings.h), the server state (edict
// array, level time, sign-on buffer, model indexes), world collision (unlinking), the token
// parser, cvars, the console, the host, the shared random generator.
#pragma once

#include <cstdint>
#include <cstdio>

#include "server/progs/progs.h"

struct Edict;

// Releases at this level time or earlier are reusable at once: nothing has had time to be
// told about them during the first two seconds of a level.
constexpr float ED_FREE_GRACE_START = 2.0f;
// A released edict is not reused for this long, so clients do not see a new entity take over
// the old one's interpolation.
constexpr float ED_FREE_DELAY = 0.5f;
// The same two limits of the pass that runs when every edict is used.
constexpr float ED_FULL_GRACE_START = 32.0f;
constexpr float ED_FULL_DELAY = 0.05f;

// Text limits (longer keys and values are cut).
constexpr int ED_MAX_KEY = 255;
constexpr int ED_MAX_GLOBAL_KEY = 63;
constexpr int ED_MAX_YAW_TEXT = 31;
constexpr int ED_MAX_VECTOR_TEXT = 127;
// Names and values of the field printout longer than this are cut and followed by "...".
constexpr int ED_PRINT_CUT = 256;

// A cleared edict in use; fatal "ED_Alloc: no free edicts" when none can be had.
Edict* ED_Alloc();
// Unlinks and frees the edict; it keeps its number. The world (edict 0) is never released.
void ED_Release(Edict* ed);
// Zeroes the entity fields and marks the edict in use.
void ED_ClearFields(Edict* ed);

// A copy of text on the hunk with its escapes read (see above); *offset (when given) gets its
// program string offset.
char* ED_NewString(const char* text, int32_t* offset = nullptr);
// Stores the text as the definition's type into a block of block_words words (an edict's
// fields or the global block); 1 stored, 0 failed.
int ED_StoreFieldValue(ProgsWord* block, int block_words, const ProgsDef* def, const char* text);
// Parses one block (the text after its "{") into the edict; returns the text after the "}".
const char* ED_ParseEdict(const char* text, Edict* ed);
// Parses a save game's globals block (the text after its "{").
const char* ED_ParseGlobals(const char* text);
// Spawns the map's entities.
void ED_LoadFromFile(const char* text);
// Blocks the spawn-flag filter released during the last ED_LoadFromFile.
extern int ed_inhibited_count;

// Static entities in the sign-on buffer.
void ED_SpawnStaticModel(Edict* ed, const char* model);
void ED_SpawnStaticModelAlpha(Edict* ed, const char* model, float alpha);

// Console and save text.
void ED_PrintFields(Edict* ed);
void ED_PrintNumber(int number);
void ED_SaveEdict(FILE* file, Edict* ed);
void ED_SaveGlobals(FILE* file);
// Texts of a value (type code, the value's words) in a static buffer.
const char* PR_ValueText(int type, const ProgsWord* value);
const char* PR_ValueTextPlain(int type, const ProgsWord* value);
// Texts of a global for the statement printer: "%i(%s)%s" padded, and without the value.
const char* PR_GlobalText(int offset);
const char* PR_GlobalNameText(int offset);

// Words of an edict's field block (the program's count, at least the engine's fixed part).
int ED_FieldBlockWords();
