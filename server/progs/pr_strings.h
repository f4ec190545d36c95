// The game program's strings. The program addresses a string as an int32 byte offset from its
// string base (the string table of the loaded file, on the hunk). On a 64-bit host only memory
// within 2 GB of that base can be addressed that way, so every string the engine hands to the
// program (map name, net names, built-in results, engine literals) is made inside the engine's
// one memory block through the functions below; none is ever an offset to a static literal or
// to memory outside the block. Reading a string the program gives back checks its offset: it
// must start inside the string table or the memory block and end with a zero before the end
// of either.
// Depends on: memory (hunk and zone), the host (the memory block's bounds), the interpreter
// (run errors).
#pragma once

#include <cstdint>

// The string base and the size of the string table; null / 0 until a program is loaded.
extern const char* pr_strings;
extern int pr_strings_size;
// Bytes of the scratch string of built-in results (PR_TempString).
constexpr int PR_TEMP_STRING_SIZE = 128;

// Called by the loader with the new string table (its last byte is zero). Forgets the
// engine strings of the previous program (they were on the hunk, or in the zone: those stay
// allocated and are reused).
void PR_StringsNewProgram(const char* base, int size);

// The text at a program offset; a bad offset is a run error ("bad string offset %i").
const char* PR_GetString(int32_t offset);
// The same without the error: null for a bad offset.
const char* PR_GetStringOrNull(int32_t offset);

// The offset of text that already lies inside the memory block (a client's name, a string
// made by the functions below); text anywhere else is copied with PR_EngineString.
int32_t PR_StringOffset(const char* text);
// An engine text (a literal, a name) for the program: a copy in the zone, made once per
// distinct text and kept for the rest of the run, so repeated calls do not grow memory.
int32_t PR_EngineString(const char* text);
// A new string of length characters (and its terminator) on the hunk, living until the
// level's memory is released; *offset gets its program offset. Used for entity text values.
char* PR_AllocLevelString(int length, int32_t* offset);
// The scratch buffer of PR_TEMP_STRING_SIZE bytes inside the memory block for a built-in's
// result text; valid until the next call that uses it. *offset gets its program offset.
char* PR_TempString(int32_t* offset);
