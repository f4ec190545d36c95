// Common utilities: circular list links, memory and string primitives with the engine's own
// comparison results (0 equal, -1 different, no ordering), integer and float parsing with
// hexadecimal and character literals, byte-order conversion, the shared token parser of
// scripts, entity text and save games, the command-line store with the `-safe` expansion,
// path helpers, the rotating temporary format buffers, and the common start-up ("path").
// Every fixed buffer here cuts what does not fit; none is ever written past its end.
// Depends on: cvars (`cmdline`), commands ("path"), the file system (search path), console.
#pragma once

#include <cstdint>

// --- Circular doubly linked lists: a head is a link that points to itself both ways.
struct ListLink {
    ListLink* prev;
    ListLink* next;
};

void COM_ListInit(ListLink* link);
// Unlinks the link; its own pointers are left as they were.
void COM_ListRemove(ListLink* link);
// Inserts link in front of before: with a list head, that appends at the end of the list.
void COM_ListInsertBefore(ListLink* link, ListLink* before);

// --- Memory and strings.
void COM_FillBytes(void* dest, int fill, int count);
void COM_CopyBytes(void* dest, const void* src, int count);
void COM_CopyString(char* dest, const char* src);
// At most count characters; a terminator follows only when fewer were copied, so nothing
// beyond count bytes is written and a full-length copy is not terminated.
void COM_CopyStringMax(char* dest, const char* src, int count);
// Copies text into a field of size bytes, cut to fit and always terminated (size > 0), for
// the places where a long text is meant to be shortened. 1 when all of it fit, else 0.
int COM_CopyStringCut(char* dest, int size, const char* text);
int COM_StringLength(const char* text);
// The last occurrence of c in text, or null.
const char* COM_FindLastChar(const char* text, int c);
void COM_AppendString(char* dest, const char* src);
// 0 when equal, -1 otherwise.
int COM_CompareStrings(const char* a, const char* b);
int COM_CompareStringsMax(const char* a, const char* b, int count);
// Letters 'a'..'z' compare as 'A'..'Z'; nothing else is folded.
int COM_CompareNoCaseMax(const char* a, const char* b, int count);
int COM_CompareNoCase(const char* a, const char* b);

// --- Numbers. COM_ParseInt skips no leading blanks, COM_ParseFloat skips them. Both read
// 0x hexadecimal and 'c character literals and give 0 for text that holds no number.
// COM_ParseInt saturates at the int range instead of overflowing on long digit runs.
int COM_ParseInt(const char* text);
double COM_ParseFloat(const char* text);

// --- Byte order: each converts a value stored in the named order into host order. They are
// valid from program start; COM_Startup confirms the choice by testing the host.
extern int16_t (*COM_ShortFromBE)(int16_t value);
extern int16_t (*COM_ShortFromLE)(int16_t value);
extern int32_t (*COM_LongFromBE)(int32_t value);
extern int32_t (*COM_LongFromLE)(int32_t value);
extern float (*COM_FloatFromBE)(float value);
extern float (*COM_FloatFromLE)(float value);
extern int com_host_big_endian;

int16_t COM_SwapShort(int16_t value);
int32_t COM_SwapLong(int32_t value);
float COM_SwapFloat(float value);
int16_t COM_KeepShort(int16_t value);
int32_t COM_KeepLong(int32_t value);
float COM_KeepFloat(float value);

// --- Token parser.
constexpr int COM_TOKEN_SIZE = 1024;  // 1023 characters and a zero; longer tokens are cut
extern char com_token_text[COM_TOKEN_SIZE];

// Reads one token into com_token_text and returns the position after it, or null at the end
// of the text. Whitespace is every byte below '!' or of 128 and above; "//" comments run to
// the line end; a quoted token runs to the next '"'; each of { } ( ) ' : is a token alone.
const char* COM_NextToken(const char* text);

// --- Command-line store.
constexpr int ARGS_MAX_KEPT = 50;        // arguments taken from the command line
constexpr int ARGS_SAFE_SWITCHES = 7;    // appended for -safe
constexpr int ARGS_MAX_VALUES = ARGS_MAX_KEPT + ARGS_SAFE_SWITCHES + 1;  // and the final " "
constexpr int ARGS_TEXT_SIZE = 1024;

extern int args_count;
// args_values[args_count] is always " ", so the value after a switch can be read without a
// bounds test.
extern const char* args_values[ARGS_MAX_VALUES];
// The kept arguments joined, each followed by a blank; at most 1023 characters.
extern char args_text[ARGS_TEXT_SIZE];
extern int com_standard_game;  // 1 unless an expansion switch is given
extern int com_skarn_mode;     // -skarn
extern int com_vexmoor_mode;   // -vexmoor

// Keeps pointers to the given texts: they must outlive the program (main's argv does).
void Args_Init(int count, const char* const* values);
// Forgets the arguments (the caller may free their texts): no switch is found afterwards.
void Args_Shutdown();
// Index of the first argument from index 1 equal to text (case-sensitive), 0 when absent.
int Args_Find(const char* text);
int Args_FindFrom(const char* text, int first_index);

// --- Paths. Outputs go to a caller's buffer of out_size bytes and are always terminated
// (an out_size of 0 or below writes nothing); what does not fit is cut.
// The part after the last '/' or '\'.
const char* COM_PathFileName(const char* path);
// Copies up to the first '.'.
void COM_CopyWithoutExtension(const char* in, char* out, int out_size);
// The text after the first '.', at most 7 characters, in a static buffer; "" without a '.'.
const char* COM_GetExtension(const char* path);
// The name between the last '/' before the last '.' and that '.'; "?model?" when it is
// empty or the path has no '.'.
void COM_BaseName(const char* path, char* out, int out_size);
// Appends extension (".cfg") unless the last path component already holds a '.'. The path
// is left as it was when the extension does not fit in path_size bytes.
void COM_EnsureExtension(char* path, int path_size, const char* extension);

// --- Temporary formatting: one of 8 rotating 1024-byte buffers, valid for eight more calls.
// Text longer than 1023 characters is cut.
constexpr int COM_TEMP_BUFFERS = 8;
constexpr int COM_TEMP_SIZE = 1024;
char* COM_TempFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// --- Start-up: byte order, the cvar `cmdline`, the "path" command, the search path.
void COM_Startup();
void COM_PathList_f();
