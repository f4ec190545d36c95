// Console variables and the cvar half of "config.cfg" (see cvar.h).
// The registry is a singly linked list, newest first; texts are zone copies. Two setters:
// Cvar_Set (the console's: hexadecimal and character literals, announcements to clients, the
// deathmatch/coop rule) and Cvar_Assign (the scripts': plain decimal, nothing announced).
// Numbers are narrowed to float with saturation, so no text can make a conversion overflow.
// config.cfg: values are written between double quotes with '"', line feeds and carriage
// returns dropped (the tokenizer has no escapes), names that the tokenizer would split are
// quoted, and a created cvar may not take a command's name (its archived line would run the
// command when the file is read back).
#include "foundation/cvar.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/hooks.h"
#include "foundation/zone.h"

namespace {

ConsoleVar* cvar_vars;

// Every module record as it was declared, taken at its registration, so that shutdown can
// give each back its declared text and flags. Kept outside the memory block, which shutdown
// lets go of; records created by scripts live in the zone and simply go with it.
struct DeclaredVar {
    ConsoleVar* record;
    ConsoleVar as_declared;
};
std::vector<DeclaredVar> cvar_declared;

// Moves on whenever a record joins the registry or the registry is emptied: a binding looked
// up under another generation looks again. Never 0, which marks a binding never looked up.
uint64_t cvar_generation = 1;

// Longest "%f" of a float (39 digits, sign, point and six decimals) and its zero, with room.
constexpr int CVAR_NUMBER_TEXT = 64;

}  // namespace

static float Cvar_NarrowToFloat(double value) {
    if (std::isnan(value))
        return 0.0f;
    if (value > FLT_MAX)
        return std::isinf(value) ? INFINITY : FLT_MAX;
    if (value < -FLT_MAX)
        return std::isinf(value) ? -INFINITY : -FLT_MAX;
    return (float)value;
}

// Gives the record a new zone copy of text; the copy is made before the old text is freed,
// so text may point into it.
static void Cvar_ReplaceText(ConsoleVar* var, const char* text) {
    char* copy = Cmd_StrDup(text);
    if (var->text)
        Z_Free(const_cast<char*>(var->text));
    var->text = copy;
}

void Cvar_RegisterVariable(ConsoleVar* var) {
    if (Cvar_Lookup(var->name)) {
        Console_Printf("Can't register variable %s, allready defined\n", var->name);
        return;
    }
    if (Cmd_IsDefined(var->name)) {
        Console_Printf("Cvar_RegisterVariable: %s is a command\n", var->name);
        return;
    }
    cvar_declared.push_back({var, *var});
    var->text = Cmd_StrDup(var->text ? var->text : "");
    var->value = Cvar_NarrowToFloat(COM_ParseFloat(var->text));
    var->next = cvar_vars;
    cvar_vars = var;
    cvar_generation++;
}

void Cvar_Shutdown() {
    for (auto declared = cvar_declared.rbegin(); declared != cvar_declared.rend(); ++declared)
        *declared->record = declared->as_declared;
    cvar_declared.clear();
    cvar_vars = nullptr;
    cvar_generation++;
}

ConsoleVar* Cvar_Lookup(const char* name) {
    for (ConsoleVar* var = cvar_vars; var; var = var->next)
        if (!strcmp(name, var->name))
            return var;
    return nullptr;
}

ConsoleVar* Cvar_First() {
    return cvar_vars;
}

ConsoleVar* Cvar_Bind(CvarBinding* binding) {
    if (binding->generation != cvar_generation) {
        binding->record = Cvar_Lookup(binding->name);
        binding->generation = cvar_generation;
    }
    return binding->record;
}

float Cvar_GetValue(const char* name) {
    ConsoleVar* var = Cvar_Lookup(name);
    if (!var)
        return 0.0f;
    return Cvar_NarrowToFloat(COM_ParseFloat(var->text));
}

const char* Cvar_GetString(const char* name) {
    ConsoleVar* var = Cvar_Lookup(name);
    return var ? var->text : "";
}

void Cvar_Set(const char* name, const char* text) {
    ConsoleVar* var = Cvar_Lookup(name);
    if (!var) {
        Console_Printf("Cvar_Set: variable %s not found\n", name);
        return;
    }
    if (!strcmp(var->text, text))
        return;
    Cvar_ReplaceText(var, text);
    var->value = Cvar_NarrowToFloat(COM_ParseFloat(var->text));

    if (var->server && host_hooks.server_cvar_changed)
        host_hooks.server_cvar_changed(var);

    if (!strcmp(var->name, "deathmatch") && var->value != 0.0f)
        Cvar_Set("coop", "0");
    else if (!strcmp(var->name, "coop") && var->value != 0.0f)
        Cvar_Set("deathmatch", "0");
}

void Cvar_SetNumber(const char* name, float value) {
    char text[CVAR_NUMBER_TEXT];
    snprintf(text, sizeof(text), "%f", value);
    Cvar_Set(name, text);
}

int Cvar_ShowOrSet() {
    ConsoleVar* var = Cvar_Lookup(Cmd_ArgAt(0));
    if (!var)
        return 0;
    if (Cmd_ArgCount() == 1) {
        Console_Printf("\"%s\" is \"%s\"\n", var->name, var->text);
        return 1;
    }
    Cvar_Set(var->name, Cmd_ArgAt(1));
    return 1;
}

// ---------------------------------------------------------------------------------------
// config.cfg

namespace {

// Where the config lines go: a stream, or a bounded text that counts what it would need.
struct ConfigOutput {
    FILE* file;
    char* text;
    int size;
    int length;
};

}  // namespace

static void Cvar_ConfigWrite(ConfigOutput* out, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

static void Cvar_ConfigWrite(ConfigOutput* out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (out->file) {
        vfprintf(out->file, fmt, args);
    } else {
        int room = out->length < out->size ? out->size - out->length : 0;
        int n = vsnprintf(room > 0 ? out->text + out->length : nullptr, room, fmt, args);
        if (n > 0)
            out->length += n;
    }
    va_end(args);
}

// A name the tokenizer reads back as one word: printable, and none of the characters that
// end a word, start a quote or a comment, or split a buffered line.
static int Cvar_IsPlainName(const char* name) {
    if (!name[0])
        return 0;
    for (const char* p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c < 33 || c > 126 || strchr("\"';{}():", c))
            return 0;
        if (c == '/' && p[1] == '/')
            return 0;
    }
    return 1;
}

static int Cvar_IsQuotableName(const char* name) {
    return !strpbrk(name, "\"\n\r");
}

static void Cvar_WriteConfigLines(ConfigOutput* out) {
    // Values are at most a token or a scripting result: both fit a script line.
    static char value[4 * CMD_LINE_SIZE];
    for (ConsoleVar* var = cvar_vars; var; var = var->next) {
        if (!var->archive && !var->user_created)
            continue;
        const char* open = "";
        const char* close = "";
        if (!Cvar_IsPlainName(var->name)) {
            if (!Cvar_IsQuotableName(var->name)) {
                Console_Printf("config.cfg: cvar name holding a quote or line break not saved\n");
                continue;
            }
            open = "\"";
            close = "\"";
        }
        Cmd_ScriptSafeCopy(value, sizeof(value), var->text);
        if (var->archive)
            Cvar_ConfigWrite(out, "%s%s%s \"%s\"\n", open, var->name, close, value);
        if (var->user_created)
            Cvar_ConfigWrite(out, "set %s%s%s \"%s\"\n", open, var->name, close, value);
    }
}

void Cvar_SaveToConfig(FILE* file) {
    ConfigOutput out = {file, nullptr, 0, 0};
    Cvar_WriteConfigLines(&out);
}

int Cvar_FormatConfig(char* text, int size) {
    ConfigOutput out = {nullptr, text, size, 0};
    if (size > 0)
        text[0] = 0;
    Cvar_WriteConfigLines(&out);
    return out.length;
}

void Cvar_PrintAll_f() {
    int count = 0;
    for (ConsoleVar* var = cvar_vars; var; var = var->next) {
        Console_Printf("%c%c%c %s \"%s\"\n", var->archive ? '*' : ' ', var->server ? 'S' : ' ',
                       var->user_created ? 'U' : ' ', var->name, var->text);
        count++;
    }
    Console_Printf("%i cvars\n", count);
}

// ---------------------------------------------------------------------------------------
// Scripting layer

void Cvar_ApplyFlags(ConsoleVar* var, int flags) {
    if (flags & CVAR_FLAG_SERVER)
        var->server = 1;
    if (flags & CVAR_FLAG_ARCHIVE)
        var->archive = 1;
    if (flags & CVAR_FLAG_USER_CREATED)
        var->user_created = 1;
    var->link = nullptr;
}

int Cvar_CheckInfoValue(const char* text) {
    return strpbrk(text, "\\\";") ? 0 : 1;
}

float Cvar_PlainDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    const char* start = p;
    if (*p == '+' || *p == '-')
        p++;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            p++;
            digits++;
        }
    }
    if (!digits)
        return 0.0f;
    // An exponent counts only with at least one digit.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            e++;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                e++;
            p = e;
        }
    }
    // strtod reads the checked span only, so it never sees a hexadecimal prefix or "inf".
    int length = (int)(p - start);
    char* span = (char*)Z_Malloc(length + 1);
    memcpy(span, start, length);
    span[length] = 0;
    double value = strtod(span, nullptr);
    Z_Free(span);
    return Cvar_NarrowToFloat(value);
}

ConsoleVar* Cvar_FindOrCreate(const char* name, const char* text, int flags) {
    ConsoleVar* var = Cvar_Lookup(name);
    if (var) {
        Cvar_ApplyFlags(var, flags & ~CVAR_FLAG_USER_CREATED);
        return var;
    }
    if (!text)
        return nullptr;
    if ((flags & CVAR_FLAG_SERVER) && !Cvar_CheckInfoValue(text)) {
        Console_Printf("invalid info cvar value\n");
        return nullptr;
    }
    // The command table is searched first (without regard to case): such a cvar could never
    // be reached by its name, and its archived line in config.cfg would run the command.
    if (Cmd_IsCommandNoCase(name)) {
        Console_Printf("Cvar_FindOrCreate: %s is a command\n", name);
        return nullptr;
    }
    // The record first, then its two copies, in that order in the zone.
    void* block = Z_Malloc(sizeof(ConsoleVar));
    const char* name_copy = Cmd_StrDup(name);
    const char* text_copy = Cmd_StrDup(text);
    var = new (block) ConsoleVar(name_copy, text_copy);
    var->value = Cvar_PlainDecimal(text);
    var->next = cvar_vars;
    cvar_vars = var;
    cvar_generation++;
    Cvar_ApplyFlags(var, flags);
    return var;
}

void Cvar_Assign(const char* name, const char* text, int flags) {
    ConsoleVar* var = Cvar_Lookup(name);
    if (!var) {
        Cvar_FindOrCreate(name, text, flags);
        return;
    }
    Cvar_ApplyFlags(var, flags);
    Cvar_ReplaceText(var, text);
    var->value = Cvar_PlainDecimal(var->text);
}

void Cvar_SetOrCreate(const char* name, const char* text) {
    ConsoleVar* var = Cvar_Lookup(name);
    if (!var) {
        Cvar_FindOrCreate(name, text, CVAR_FLAG_USER_CREATED);
        return;
    }
    if ((var->archive || var->server) && !Cvar_CheckInfoValue(text)) {
        Console_Printf("invalid info cvar value\n");
        return;
    }
    if (!strcmp(var->text, text))
        return;
    Cvar_ReplaceText(var, text);
    var->value = Cvar_PlainDecimal(var->text);
}

// ---------------------------------------------------------------------------------------
// Completion

const char* Cvar_MatchPrefix(const char* partial) {
    int length = (int)strlen(partial);
    if (length == 0)
        return nullptr;
    for (ConsoleVar* var = cvar_vars; var; var = var->next)
        if (!COM_CompareStringsMax(partial, var->name, length))
            return var->name;
    return nullptr;
}

int Cvar_CountPrefix(const char* partial) {
    int length = (int)strlen(partial);
    int count = 0;
    if (length == 0)
        return 0;
    for (ConsoleVar* var = cvar_vars; var; var = var->next)
        if (!COM_CompareStringsMax(partial, var->name, length))
            count++;
    return count;
}

void Cvar_ListPrefix(const char* partial) {
    int length = (int)strlen(partial);
    static CompletionListing listing;
    Cmd_ListingBegin(&listing);
    for (ConsoleVar* var = cvar_vars; var; var = var->next)
        if (!COM_CompareStringsMax(partial, var->name, length))
            Cmd_ListingAdd(&listing, var->name);
    Cmd_ListingPrint(&listing);
}

void Cvar_AddHighBit(char* begin, char* end) {
    for (char* p = begin; p < end; p++) {
        unsigned char c = (unsigned char)*p;
        if (c >= 33 && c <= 127)
            *p = (char)(c + 128);
    }
}

void Cvar_RemoveHighBit(char* begin, char* end) {
    for (char* p = begin; p < end; p++) {
        unsigned char c = (unsigned char)*p;
        if (c >= 161)
            *p = (char)(c - 128);
    }
}
