// Console variables: the engine's named settings. Each has a text and the number parsed from
// it; archived ones are written to "config.cfg", server ones are announced to clients when
// they change. Modules declare static records and register them at start-up; scripts and
// "set" create more at run time (never deleted). Names are compared exactly. Code reads a
// cvar through its record; one that no module registers, through a binding (CvarBinding).
// Depends on: memory (zone), the token parser and number parsing, the command table, the
// console, the host (announcements to clients).
#pragma once

#include <cstdint>
#include <cstdio>

// Flag bits: of a module's record, and of "set" and the creation functions of the scripts.
constexpr int CVAR_FLAG_ARCHIVE = 1;          // written to "config.cfg"
constexpr int CVAR_FLAG_SERVER = 4;           // a change while a local server runs is announced
constexpr int CVAR_FLAG_USER_CREATED = 0x10;  // created by a script

// A module declares a static record with the name, the default text and its flags, and reads
// the setting through that record (other modules through its extern declaration):
//     ConsoleVar viewsize = {"viewsize", "100", CVAR_FLAG_ARCHIVE};
//     ... viewsize.value ...
// Every other field starts zeroed. The constructor is constexpr, so a record is ready before
// any start-up code runs. After registration text is a zone copy owned by the registry.
struct ConsoleVar {
    const char* name = nullptr;
    const char* text = nullptr;
    int archive = 0;        // written to "config.cfg"
    int server = 0;         // a change while a local server runs is told to every client
    int user_created = 0;   // created by a script: written to "config.cfg" with "set"
    ConsoleVar* link = nullptr;  // the cvar "link" copies this one's text to; cleared by Cvar_ApplyFlags
    float value = 0.0f;
    ConsoleVar* next = nullptr;

    constexpr ConsoleVar() = default;
    constexpr ConsoleVar(const char* var_name, const char* default_text, int flags = 0)
        : name(var_name), text(default_text), archive((flags & CVAR_FLAG_ARCHIVE) != 0),
          server((flags & CVAR_FLAG_SERVER) != 0), user_created((flags & CVAR_FLAG_USER_CREATED) != 0) {}
};

// A cvar that no module registers, which only "set" or a script creates, read through its
// record where a search by name would be paid on every frame. The record is looked up again
// only after the registry has changed (a record joined it or it was emptied), so a binding
// never holds a record that is gone and never misses one created since.
struct CvarBinding {
    const char* name = nullptr;
    ConsoleVar* record = nullptr;
    uint64_t generation = 0;  // of the registry when record was looked up; 0: never

    constexpr explicit CvarBinding(const char* cvar_name) : name(cvar_name) {}
};

constexpr int CVAR_LISTING_SIZE = 2048;

void Cvar_RegisterVariable(ConsoleVar* var);
// Empties the registry and gives every registered record back its declared text and flags.
void Cvar_Shutdown();
ConsoleVar* Cvar_Lookup(const char* name);
// The newest cvar, where the registry's chain starts (each record's next leads on); null
// before any is registered.
ConsoleVar* Cvar_First();
float Cvar_GetValue(const char* name);
// The bound record, or null while no cvar of that name exists.
ConsoleVar* Cvar_Bind(CvarBinding* binding);
// The text, "" when not found.
const char* Cvar_GetString(const char* name);
void Cvar_Set(const char* name, const char* text);
void Cvar_SetNumber(const char* name, float value);
// 1 when the current command line's first token names a cvar (shown or set), else 0.
int Cvar_ShowOrSet();

// The cvar lines of "config.cfg". Values are written between double quotes with any '"',
// line feed or carriage return dropped, so a value can never become extra commands when the
// file is read back.
void Cvar_SaveToConfig(FILE* file);
// The same lines into out (size bytes, terminated); returns the length the whole text needs,
// so a result >= size means it was cut.
int Cvar_FormatConfig(char* out, int size);

void Cvar_PrintAll_f();

// Scripting layer (see cvarscript.h).
void Cvar_ApplyFlags(ConsoleVar* var, int flags);
ConsoleVar* Cvar_FindOrCreate(const char* name, const char* text, int flags);
int Cvar_CheckInfoValue(const char* text);
void Cvar_Assign(const char* name, const char* text, int flags);
void Cvar_SetOrCreate(const char* name, const char* text);
// The plain decimal conversion of created and script-written cvars (no hexadecimal or
// character literals).
float Cvar_PlainDecimal(const char* text);

// Name completion for the console line.
const char* Cvar_MatchPrefix(const char* partial);
int Cvar_CountPrefix(const char* partial);
void Cvar_ListPrefix(const char* partial);

// "toggletext": switch the bytes of [begin, end) to the coloured character set and back.
void Cvar_AddHighBit(char* begin, char* end);
void Cvar_RemoveHighBit(char* begin, char* end);
