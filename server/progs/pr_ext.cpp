// Extension built-ins, slots 79 to 119 (see pr_ext.h).
// Each slot reads its parameters through the interpreter's checked PR_Parm* helpers; the
// numbers that index something of the engine's (a file handle, a client, a zone string) are
// checked here and a bad one is a run error of the program. Texts go to bounded buffers and
// are cut there. Messages are laid out in a scratch buffer first and copied to their
// destination only when they fit whole, so a long name never overflows a level buffer or
// drops a client.

#include "server/progs/pr_ext.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/local_client.h"
#include "common/protocol.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "platform/files.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server_state.h"
#include "server/world.h"

const char* pr_extensionlist =
    "PK_DLIGHTS PK_RAIN PK_SNOW PK_RAILTRAIL PK_PLASMA PK_SLOWMO _DP_ENT_ALPHA _DP_ENT_SCALE "
    "DP_KELVO2_MODEL DP_HALFLIFE_MAP _DP_SV_DRAWONLYTOCLIENT _DP_SV_NODRAWTOCLIENT _HUX_EF_EXTRA "
    "_HUX_EF2_EXTRA _HUX_EF3_EXTRA HUX_MOVMAGNETIC HUX_MOVMAGNETICFOLLOW HUX_MOVRELATIVESTATIC "
    "HUX_MOD_PROGS HUX_AUTORAIN HUX_AUTOZING HUX_AUTOSNOW HUX_AUTOLIGHTDAY HUX_AUTOLAVA "
    "HUX_AUTOFLUOR HUX_AUTOFOGWATER HUX_BOB2 HUX_STATICFX HUX_MODPREDATOR HUX_XPAKLOAD "
    "HUX_MAPMODELS HUX_THEMEFOLDER HUX_SVSKY HUX_MENU_MISC2 HUX_STEPSIZE HUX_AUTOANIMATION "
    "HUX_AUTOVANISH HUX_TE_PARTICLEBLAST HUX_TE_IMPLOSIONFX HUX_TE_STATICFOG HUX_TE_LIGHTNINGX "
    "HUX_TE_LIGHTNING4 HUX_TE_TRAILS HUX_TE_ALIENEXPLOSION HUX_TE_EXPLOSIONSMALL3 "
    "HUX_TE_EXPLOSIONSMALL2 HUX_TE_EXPLOSIONSMALL HUX_TE_CUSTOMFX HUX_SHOWLMP2 HUX_SHOWLMP3 "
    "HUX_STATCOUNT HUX_HUDMANAGER HUX_ZONEFOGS HUX_LOCALMENUS1 HUX_LOCALMENUS2 HUX_RSKYBOX "
    "HUX_LOADHUDCONSOLE";

namespace {

// A client's reliable message takes a HUD picture only with at least this much room left.
constexpr int CLIENT_MESSAGE_RESERVE = 16;
// Names and texts inside one message are cut here (the reader keeps no more).
constexpr int MESSAGE_NAME_SIZE = PROTO_NAME_SIZE;
// Room for the largest message these slots lay out (two cut names and a few numbers).
constexpr int SCRATCH_MESSAGE_SIZE = 1024;
// Temporary-entity type of the custom effect, and the version byte it carries.
constexpr int CUSTOM_EFFECT_TYPE = 49;
constexpr int CUSTOM_EFFECT_VERSION = 1;
// Movement type counted by the last kind of slot 91.
constexpr int STATS_MOVETYPE = 4;
// Radius damage reaches this far beyond the damage itself.
constexpr int DAMAGE_RADIUS_EXTRA = 40;
// A line trace that gets this far counts as seeing the target.
constexpr float SIGHT_FRACTION = 0.99999f;

// Strings made by slot 79: slot 80 frees only these.
char* zone_strings[PF_MAX_ZONE_STRINGS];
int zone_string_bytes[PF_MAX_ZONE_STRINGS];
int zone_string_total;
// Files of slots 86 to 89; handle h is open_files[h - 1].
FILE* open_files[PF_MAX_OPEN_FILES];
// The buffer of slot 82: in the zone, made at its first use and kept.
char* second_buffer;
// The buffer of slots 114 and 115: on the level's hunk, made at its first use in a level.
char* text_file_buffer;

int ParmInteger(int n)
{
    return Math_FloatToInt(PR_ParmFloat(n));
}

// A text for the program in the string result buffer, cut at its size.
void ReturnResultString(const char* text, int length)
{
    int32_t offset;
    char* out = PR_TempString(&offset);
    if (length > PF_STRING_RESULT_SIZE - 1)
        length = PF_STRING_RESULT_SIZE - 1;
    memcpy(out, text, size_t(length));
    out[length] = 0;
    PR_ReturnString(offset);
}

void ReturnResultString(const char* text)
{
    ReturnResultString(text, int(strnlen(text, PF_STRING_RESULT_SIZE)));
}

// The client number (1..max clients) of an entity value, 0 when it is none; a slot that is
// not connected still has its entity, so free edicts count.
int ClientNumberOfValue(int32_t value)
{
    if (value <= 0 || pr_edictbytes <= 0 || value % pr_edictbytes != 0)
        return 0;
    const int number = value / pr_edictbytes;
    if (number > server_persistent.max_clients || number >= server_state.num_edicts ||
        !server_persistent.slots)
        return 0;
    return number;
}

ClientSlot* ClientParm(int n, const char* error)
{
    const int number = ClientNumberOfValue(PR_ParmInt(n));
    if (!number)
        PR_ProgramError("%s", error);
    return &server_persistent.slots[number - 1];
}

Vector3 BoxCentre(Edict* ed)
{
    const EntityFields* f = ED_Fields(ed);
    return Math_MultiplyAdd(f->origin, 0.5f, Math_Add(f->mins, f->maxs));
}

int FoldLetter(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// --- Messages ---------------------------------------------------------------------------------

struct Scratch {
    uint8_t data[SCRATCH_MESSAGE_SIZE];
    MessageBuffer buf;
    Scratch() : data{}, buf{0, 0, data, SCRATCH_MESSAGE_SIZE, 0} {}
};

// The level's unreliable datagram takes a message while it holds at most SV_DATAGRAM_ROOM
// bytes and the whole message fits.
void SendToDatagram(const MessageBuffer& message)
{
    MessageBuffer* dest = &server_state.datagram;
    if (!dest->data || dest->cursize > SV_DATAGRAM_ROOM || message.cursize > dest->maxsize - dest->cursize)
        return;
    SZ_PutBytes(dest, message.data, message.cursize);
}

// A client's reliable message takes it while it keeps CLIENT_MESSAGE_RESERVE bytes free and the
// whole message fits; otherwise it is skipped rather than overflowing (which drops the client).
void SendToClient(ClientSlot* client, const MessageBuffer& message)
{
    MessageBuffer* dest = &client->message;
    const int room = dest->maxsize - dest->cursize;
    if (!dest->data || room < CLIENT_MESSAGE_RESERVE || message.cursize > room)
        return;
    SZ_PutBytes(dest, message.data, message.cursize);
}

void CopyName(char* out, const char* text)
{
    snprintf(out, MESSAGE_NAME_SIZE, "%s", text);
}

void PutCutString(MessageBuffer* buf, const char* text)
{
    char cut[MESSAGE_NAME_SIZE];
    CopyName(cut, text);
    SZ_PutString(buf, cut);
}

void PutPoint(MessageBuffer* buf, const Vector3& point)
{
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutCoord(buf, point[axis]);
}

// The HUD picture message of one command from the parameters at the given positions (-1: the
// command has no such field).
void LayOutHudPic(MessageBuffer* buf, int command, int name, int picture, int x, int anchor)
{
    HudPicMsg pic{};
    CopyName(pic.slot, PR_ParmString(name));
    if (picture >= 0)
        CopyName(pic.picture, PR_ParmString(picture));
    if (anchor >= 0) {
        pic.anchor = ParmInteger(anchor) & 255;
        pic.x = ParmInteger(x) + Proto_HudBiasX(pic.anchor);
        pic.y = ParmInteger(x + 1) + Proto_HudBiasY(pic.anchor);
    }
    Proto_WriteHudPic(buf, command, pic);
}

// --- Zone strings -----------------------------------------------------------------------------

void FreeZoneStrings()
{
    for (int i = 0; i < PF_MAX_ZONE_STRINGS; ++i) {
        if (zone_strings[i])
            Z_Free(zone_strings[i]);
        zone_strings[i] = nullptr;
        zone_string_bytes[i] = 0;
    }
    zone_string_total = 0;
}

// --- Files -------------------------------------------------------------------------------------

FILE* FileParm(int n)
{
    const int handle = ParmInteger(n);
    if (handle < 1 || handle > PF_MAX_OPEN_FILES || !open_files[handle - 1])
        PR_ProgramError("bad file handle %i", handle);
    return open_files[handle - 1];
}

char* TextFileBuffer()
{
    if (!text_file_buffer)
        text_file_buffer = static_cast<char*>(Hunk_AllocName(PF_TEXT_FILE_SIZE + 1, "textfile"));
    return text_file_buffer;
}

// Reads the next blank-separated word of a stream holding `left` more bytes of the file; the
// word is cut at PF_SECTION_WORD_SIZE - 1 characters. 0 at the end of the file.
int ReadWord(FILE* stream, int* left, char* word)
{
    int c = EOF;
    while (*left > 0 && (c = fgetc(stream)) != EOF) {
        --*left;
        if (!IsBlank(c))
            break;
        c = EOF;
    }
    if (c == EOF)
        return 0;
    int length = 0;
    do {
        if (length < PF_SECTION_WORD_SIZE - 1)
            word[length++] = char(c);
        if (*left <= 0 || (c = fgetc(stream)) == EOF)
            break;
        --*left;
    } while (!IsBlank(c));
    word[length] = 0;
    return 1;
}

// The value of key inside section, or null.
const char* FindSectionValue(FILE* stream, int length, const char* section, const char* key,
                             char* word)
{
    int left = length;
    int inside = 0;
    while (ReadWord(stream, &left, word)) {
        if (!inside) {
            inside = !COM_CompareNoCase(word, section);
            continue;
        }
        if (!COM_CompareNoCase(word, key))
            return ReadWord(stream, &left, word) ? word : nullptr;
        if (!COM_CompareNoCase(word, "[EndSection]"))
            return nullptr;
    }
    return nullptr;
}

// --- Radius damage -----------------------------------------------------------------------------

int DamageReaches(Edict* target, Edict* inflictor)
{
    const EntityFields* tf = ED_Fields(target);
    const Vector3 from = tf->origin;
    const Vector3 to = ED_Fields(inflictor)->origin;
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    const Vector3 zero{0, 0, 0};
    if (Math_FloatToInt(tf->movetype) == MOVETYPE_PUSH) {
        const TraceResult line = SV_TraceBox(from, zero, zero, to, MOVE_NOMONSTERS, self);
        if (line.fraction == 1 || line.ent == target)
            return 1;
    }
    const TraceResult box = SV_TraceBox(from, tf->mins, tf->maxs, to, MOVE_NOMONSTERS, self);
    return box.fraction == 1;
}

int TruncateToInt(double value)
{
    return Math_FloatToInt(value);
}

}  // namespace

// --- Shared pieces ----------------------------------------------------------------------------

int PF_ExtensionListed(const char* name)
{
    const char* word = pr_extensionlist;
    while (*word) {
        int i = 0;
        while (name[i] && word[i] && word[i] != ' ' && FoldLetter(uint8_t(name[i])) == FoldLetter(uint8_t(word[i])))
            ++i;
        if (!name[i])
            return 1;
        while (*word && *word != ' ')
            ++word;
        while (*word == ' ')
            ++word;
    }
    return 0;
}

void PF_ScanThree(const char* text, const char* format, float out[3])
{
    out[0] = out[1] = out[2] = 0;
    const char* t = text;
    const char* f = format;
    int stored = 0;
    while (*f && stored < 3) {
        if (IsBlank(uint8_t(*f))) {
            while (IsBlank(uint8_t(*f)))
                ++f;
            while (IsBlank(uint8_t(*t)))
                ++t;
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') {
                ++f;
                while (IsBlank(uint8_t(*t)))
                    ++t;
            }
            if (*t != *f)
                return;
            ++t;
            ++f;
            continue;
        }
        ++f;
        const int suppress = *f == '*';
        if (suppress)
            ++f;
        int width = 0;
        while (*f >= '0' && *f <= '9') {
            if (width < 1000)
                width = width * 10 + (*f - '0');
            ++f;
        }
        while (*f && strchr("hlLqjzt", *f))
            ++f;
        int base = 10;
        int floating = 0;
        switch (*f) {
        case 'd': case 'u': base = 10; break;
        case 'i': base = 0; break;
        case 'x': case 'X': base = 16; break;
        case 'o': base = 8; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            floating = 1;
            break;
        default:
            return;  // not a number conversion: nothing of it is understood
        }
        ++f;
        while (IsBlank(uint8_t(*t)))
            ++t;
        // The number's characters, at most the width (and what the field holds).
        char field[64];
        const int limit = width > 0 && width < int(sizeof field) ? width : int(sizeof field) - 1;
        int length = 0;
        while (length < limit && t[length]) {
            field[length] = t[length];
            ++length;
        }
        field[length] = 0;
        char* end = field;
        double value = floating ? strtod(field, &end) : double(strtoll(field, &end, base));
        if (end == field)
            return;
        t += end - field;
        if (suppress)
            continue;
        if (!std::isfinite(value))
            value = 0;
        out[stored++] = float(std::trunc(value));
    }
}

void PF_CloseAllFiles()
{
    for (int i = 0; i < PF_MAX_OPEN_FILES; ++i) {
        if (open_files[i])
            fclose(open_files[i]);
        open_files[i] = nullptr;
    }
}

// --- Slots ------------------------------------------------------------------------------------

// 79
void PF_ZoneString()
{
    const char* text = PR_ParmString(0);
    const int64_t bytes = int64_t(strlen(text)) + 1;
    int slot = 0;
    while (slot < PF_MAX_ZONE_STRINGS && zone_strings[slot])
        ++slot;
    if (slot >= PF_MAX_ZONE_STRINGS)
        PR_ProgramError("strzone: %i zone strings in use", PF_MAX_ZONE_STRINGS);
    if (bytes > PF_ZONE_STRING_BUDGET - zone_string_total)
        PR_ProgramError("strzone: zone strings would take more than %i bytes", PF_ZONE_STRING_BUDGET);
    char* copy = static_cast<char*>(Z_TagMalloc(bytes, 1));
    if (!copy)
        PR_ProgramError("strzone: the zone has no room for %i bytes", int(bytes));
    memcpy(copy, text, size_t(bytes));
    zone_strings[slot] = copy;
    zone_string_bytes[slot] = int(bytes);
    zone_string_total += int(bytes);
    PR_ReturnString(PR_StringOffset(copy));
}

// 80
void PF_FreeZoneString()
{
    const int32_t offset = PR_ParmInt(0);
    if (offset == 0)
        return;  // the empty string: nothing was made
    const char* text = PR_GetString(offset);
    for (int slot = 0; slot < PF_MAX_ZONE_STRINGS; ++slot) {
        if (zone_strings[slot] != text)
            continue;
        Z_Free(zone_strings[slot]);
        zone_strings[slot] = nullptr;
        zone_string_total -= zone_string_bytes[slot];
        zone_string_bytes[slot] = 0;
        pr_globals[PROGS_OFS_PARM0].i = 0;
        return;
    }
    PR_ProgramError("strunzone: not a string made by strzone");
}

// 81
void PF_StringLength()
{
    PR_ReturnFloat(float(strlen(PR_ParmString(0))));
}

// 82
void PF_JoinStrings()
{
    if (!second_buffer)
        second_buffer = static_cast<char*>(Z_Malloc(PF_SECOND_STRING_SIZE));
    const char* first = PR_ParmString(0);
    snprintf(second_buffer, PF_SECOND_STRING_SIZE, "%s%s", first, PF_JoinStrings(1));
    PR_ReturnString(PR_StringOffset(second_buffer));
}

// 83
void PF_StringPart()
{
    const char* text = PR_ParmString(0);
    const int length_of_text = int(strlen(text));
    int start = ParmInteger(1);
    int length = ParmInteger(2);
    if (start >= length_of_text)
        start = length_of_text - 1;
    if (start < 0)
        start = 0;
    if (length < 0)
        length = 0;
    const int available = length_of_text - start;
    ReturnResultString(text + start, length < available ? length : available);
}

// 84
void PF_StringToFloat()
{
    PR_ReturnFloat(float(COM_ParseFloat(PR_ParmString(0))));
}

// 85
void PF_StringToVector()
{
    const char* p = PR_ParmString(0);
    Vector3 v{0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        while (*p == ' ' || *p == '\'')
            ++p;
        if (!*p)
            break;
        v[axis] = float(COM_ParseFloat(p));
        while (*p && *p != ' ')
            ++p;
    }
    PR_ReturnVector(v);
}

// 86
void PF_FileOpen()
{
    const char* name = PR_ParmString(0);
    const int mode = ParmInteger(1);
    PR_ReturnFloat(-1);
    if (!name[0] || COM_IsSafeName(name) != 0) {
        Console_Printf("PF_FileOpen: refused name %s\n", name);
        return;
    }
    char path[MAX_OSPATH];
    if (snprintf(path, sizeof path, "%s/%s", com_game_path, name) >= int(sizeof path))
        return;
    int slot = 0;
    while (slot < PF_MAX_OPEN_FILES && open_files[slot])
        ++slot;
    if (slot >= PF_MAX_OPEN_FILES) {
        Console_Printf("PF_FileOpen: %i files already open\n", PF_MAX_OPEN_FILES);
        return;
    }
    // An existing file is found whatever the case of its name, as the content expects.
    char real[MAX_OSPATH];
    const char* on_disk = Files_ResolveName(path, real, sizeof real) ? real : path;
    FILE* stream;
    if (mode == 0) {
        stream = fopen(on_disk, "rb");
        if (!stream)
            return;
    } else {
        // Appending opens at the end of the old contents instead of copying them out and back:
        // nothing is lost when the copy would not fit in memory or the rewrite fails.
        stream = fopen(on_disk, mode == 1 ? "ab" : "wb");
        if (!stream)
            PR_ProgramError("Error opening %s: %s", path, strerror(errno));
    }
    open_files[slot] = stream;
    PR_ReturnFloat(float(slot + 1));
}

// 87
void PF_FileClose()
{
    const int handle = ParmInteger(0);
    FileParm(0);
    fclose(open_files[handle - 1]);
    open_files[handle - 1] = nullptr;
}

// 88
void PF_FileReadLine()
{
    FILE* stream = FileParm(0);
    char line[PF_STRING_RESULT_SIZE];
    int length = 0;
    int total = 0;
    int last = 0;
    int c;
    while ((c = fgetc(stream)) != EOF && c != '\n') {
        if (length < PF_STRING_RESULT_SIZE - 1)
            line[length++] = char(c);
        ++total;
        last = c;
    }
    if (c == '\n' && last == '\r' && total == length)
        --length;
    if (length == 0) {
        PR_ReturnString(0);
        return;
    }
    ReturnResultString(line, length);
}

// 89
void PF_FileWrite()
{
    FILE* stream = FileParm(0);
    const char* text = PF_JoinStrings(1);
    if (text[0])
        fputs(text, stream);
}

// 90
void PF_RandomVector()
{
    Vector3 v;
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = float(Rng_Next()) / 32767.0f * 2.0f - 1.0f;
    PR_ReturnVector(v);
}

// 91
void PF_EdictStats()
{
    const int kind = ParmInteger(0);
    if (kind == 0) {
        PR_ReturnFloat(float(server_state.num_edicts));
        return;
    }
    int count = 0;
    for (int number = 0; number < server_state.num_edicts; ++number) {
        Edict* e = EDICT_NUM(number);
        if (e->free)
            continue;
        const EntityFields* f = ED_Fields(e);
        const char* model = PR_GetStringOrNull(f->model);
        switch (kind) {
        case 1: ++count; break;
        case 2: count += model && model[0]; break;
        case 3: count += f->solid != 0; break;
        default: count += Math_FloatToInt(f->movetype) == STATS_MOVETYPE; break;
        }
    }
    PR_ReturnFloat(float(count));
}

// 92
void PF_StartsWith()
{
    const char* text = PR_ParmString(0);
    const char* prefix = PR_ParmString(1);
    while (*text == ' ' || *text == '\t')
        ++text;
    PR_ReturnFloat(strncmp(text, prefix, strlen(prefix)) == 0 ? 1.0f : 0.0f);
}

// 93
void PF_ScanVector()
{
    float v[3];
    PF_ScanThree(PR_ParmString(0), PR_ParmString(1), v);
    PR_ReturnVector(Vector3{v[0], v[1], v[2]});
}

// 94
void PF_VerticalString()
{
    const char* text = PR_ParmString(0);
    char out[PF_STRING_RESULT_SIZE];
    int length = 0;
    for (int i = 0; text[i] && i < PF_VERTICAL_MAX_INPUT; ++i) {
        out[length++] = text[i];
        out[length++] = '\n';
    }
    ReturnResultString(out, length);
}

// 95
void PF_SetNumberedGlobal()
{
    const char* prefix = PR_ParmString(0);
    const int number = Math_FloatToInt(std::floor(PR_ParmFloat(1)));
    const char* value = PR_ParmString(2);
    // Digits of the number's last two places; a negative number gives them too, never a
    // character that is not a digit.
    const int tens = ((number / 10) % 10 + 10) % 10;
    const int ones = (number % 10 + 10) % 10;
    char name[PF_NUMBERED_PREFIX_MAX + 3];
    snprintf(name, sizeof name, "%.*s%d%d", PF_NUMBERED_PREFIX_MAX, prefix, tens, ones);
    const ProgsDef* def = ED_GlobalByName(name);
    if (!def) {
        PR_ReturnFloat(0);
        return;
    }
    ED_StoreFieldValue(pr_globals, pr_header->globals_count, def, value);
    PR_ReturnFloat(1);
}

// 96
void PF_ClientExecute()
{
    ClientSlot* client = ClientParm(0, "Parm 0 not a client");
    Proto_WriteStringMessage(&client->message, svc_rexec, PR_ParmString(1));
}

// 97 (the program names the cvar: looked up by name)
void PF_CvarText()
{
    ReturnResultString(Cvar_GetString(PR_ParmString(0)));
}

// 99
void PF_HasExtension()
{
    PR_ReturnFloat(PF_ExtensionListed(PR_ParmString(0)) ? 1.0f : 0.0f);
}

namespace {

float CanSee(Edict* target, Edict* viewer)
{
    const Vector3 zero{0, 0, 0};
    const TraceResult trace = SV_TraceBox(ED_Fields(viewer)->origin, zero, zero,
                                          ED_Fields(target)->origin, MOVE_NOMONSTERS, target);
    if (trace.inopen && trace.inwater)
        return 0;
    return trace.ent == target || trace.fraction > SIGHT_FRACTION ? 1.0f : 0.0f;
}

}  // namespace

// 100
void PF_CanSee()
{
    PR_ReturnFloat(CanSee(PR_ParmEdict(0), PR_ParmEdict(1)));
}

// 101
void PF_CanSeeFromSelf()
{
    PR_ReturnFloat(CanSee(PR_ParmEdict(0), PROG_TO_EDICT(pr_sysglobals->self)));
}

// 102
void PF_WrapAngle()
{
    PR_ReturnFloat(Math_WrapAngle(PR_ParmFloat(0)));
}

// 103
void PF_RadiusDamage()
{
    // Every parameter is read before the damage function runs: it reuses the parameter words.
    Edict* inflictor = PR_ParmEdict(0);
    Edict* attacker = PR_ParmEdict(1);
    const int damage = ParmInteger(2);
    const float function_number = PR_ParmFloat(4);
    const int function = TruncateToInt(function_number);
    const int radius = damage + DAMAGE_RADIUS_EXTRA;
    const Vector3 origin = ED_Fields(inflictor)->origin;
    Edict* chain = EDICT_NUM(0);
    for (int number = 1; number < server_state.num_edicts; ++number) {
        Edict* e = EDICT_NUM(number);
        if (e->free || ED_Fields(e)->solid == 0)
            continue;
        const int distance = TruncateToInt(Math_Length(Math_Subtract(origin, BoxCentre(e))));
        if (distance > radius)
            continue;
        int points = TruncateToInt(damage - distance * 0.5);
        if (e == attacker)
            points /= 2;
        if (points > 0 && DamageReaches(e, inflictor)) {
            const char* classname = PR_GetStringOrNull(ED_Fields(e)->classname);
            if (classname && !strcmp(classname, "monster_shambler"))
                points /= 2;
            Console_Printf("T_Damage %f\n", double(function_number));
            pr_globals[PROGS_OFS_PARM0].i = EDICT_TO_PROG(e);
            pr_globals[PROGS_OFS_PARM0 + 3].i = EDICT_TO_PROG(inflictor);
            pr_globals[PROGS_OFS_PARM0 + 6].i = EDICT_TO_PROG(attacker);
            pr_globals[PROGS_OFS_PARM0 + 9].f = float(points);
            PR_ExecuteProgram(function);
        }
        // The damage function may have removed it: a freed edict is not handed back.
        if (e->free)
            continue;
        ED_Fields(e)->chain = EDICT_TO_PROG(chain);
        chain = e;
    }
}

// 104
void PF_ShowPic()
{
    Scratch s;
    LayOutHudPic(&s.buf, svc_showlmp2, 0, 1, 2, 4);
    SendToDatagram(s.buf);
}

// 105
void PF_HidePic()
{
    Scratch s;
    LayOutHudPic(&s.buf, svc_hidelmp, 0, -1, -1, -1);
    SendToDatagram(s.buf);
}

// 106
void PF_MovePic()
{
    Scratch s;
    LayOutHudPic(&s.buf, svc_movelmp, 0, -1, 1, 3);
    SendToDatagram(s.buf);
}

// 107
void PF_UpdatePic()
{
    Scratch s;
    LayOutHudPic(&s.buf, svc_updatelmp, 0, 1, -1, -1);
    SendToDatagram(s.buf);
}

// 108
void PF_ShowPicClient()
{
    ClientSlot* client = ClientParm(5, "WriteDest: not a client");
    Scratch s;
    LayOutHudPic(&s.buf, svc_showlmp2, 0, 1, 2, 4);
    SendToClient(client, s.buf);
}

// 109
void PF_HidePicClient()
{
    ClientSlot* client = ClientParm(1, "WriteDest: not a client");
    Scratch s;
    LayOutHudPic(&s.buf, svc_hidelmp, 0, -1, -1, -1);
    SendToClient(client, s.buf);
}

// 110
void PF_MovePicClient()
{
    ClientSlot* client = ClientParm(4, "WriteDest: not a client");
    Scratch s;
    LayOutHudPic(&s.buf, svc_movelmp, 0, -1, 1, 3);
    SendToClient(client, s.buf);
}

// 111
void PF_UpdatePicClient()
{
    ClientSlot* client = ClientParm(2, "WriteDest: not a client");
    Scratch s;
    LayOutHudPic(&s.buf, svc_updatelmp, 0, 1, -1, -1);
    SendToClient(client, s.buf);
}

// 112
void PF_SectionLookup()
{
    const char* name = PR_ParmString(0);
    const char* section = PR_ParmString(1);
    const char* key = PR_ParmString(2);
    FILE* stream = nullptr;
    const int length = COM_FindFile(name, nullptr, &stream);
    if (length < 0 || !stream) {
        ReturnResultString("error");
        return;
    }
    char word[PF_SECTION_WORD_SIZE];
    const char* value = FindSectionValue(stream, length, section, key, word);
    fclose(stream);
    ReturnResultString(value ? value : "error");
}

// 113
void PF_CustomEffect()
{
    Scratch s;
    SZ_PutByte(&s.buf, svc_temp_entity);
    SZ_PutByte(&s.buf, CUSTOM_EFFECT_TYPE);
    SZ_PutByte(&s.buf, CUSTOM_EFFECT_VERSION);
    PutPoint(&s.buf, PR_ParmVector(0));
    PutPoint(&s.buf, PR_ParmVector(1));
    for (int n = 3; n <= 7; ++n)
        SZ_PutByte(&s.buf, ParmInteger(n));
    SendToDatagram(s.buf);
}

// 114
void PF_LoadTextFile()
{
    FILE* stream = nullptr;
    const int length = COM_FindFile(PR_ParmString(0), nullptr, &stream);
    if (length < 0 || !stream) {
        PR_ReturnFloat(0);
        return;
    }
    char* buffer = TextFileBuffer();
    const size_t wanted = size_t(length < PF_TEXT_FILE_SIZE ? length : PF_TEXT_FILE_SIZE);
    const int count = int(fread(buffer, 1, wanted, stream));
    fclose(stream);
    // The text ends where this file ends (what a longer file left behind stays for searches);
    // the byte after the buffer is always zero.
    buffer[count] = 0;
    Console_Printf("%d : %s\n", count, buffer);
}

// 115
void PF_SearchTextFile()
{
    const char* text = PR_ParmString(0);
    const int length = int(strlen(text));
    PR_ReturnString(0);
    Console_Printf("%s, %d \n", text, length);
    const char* buffer = TextFileBuffer();
    for (int position = 0; position + length <= PF_TEXT_FILE_SIZE; ++position) {
        if (memcmp(buffer + position, text, size_t(length)) != 0)
            continue;
        const int32_t offset = PR_StringOffset(buffer);
        Console_Printf("Lo he encontrado?.. %d - %d\n", position, offset);
        PR_ReturnString(offset + position);
        return;
    }
}

// 116
void PF_TempEntity()
{
    if (server_state.datagram.cursize > SV_DATAGRAM_ROOM)
        return;
    const int type = ParmInteger(0);
    Scratch s;
    MessageBuffer* buf = &s.buf;
    SZ_PutByte(buf, svc_temp_entity);
    SZ_PutByte(buf, type);
    // A beam names the entity it belongs to before its points (a newer beam of that entity
    // replaces the older one), and that is how every reader of the message takes it: without
    // the entity the points would be read one short off and the rest of the datagram with
    // them. The caller's own entity is the beam's owner.
    const TempEntityLayout layout = Proto_TempEntityLayout(type);
    if (layout == TE_LAYOUT_BEAM || layout == TE_LAYOUT_NAMED_BEAM)
        SZ_PutShort(buf, NUM_FOR_EDICT(PROG_TO_EDICT(pr_sysglobals->self)));
    PutPoint(buf, PR_ParmVector(1));
    switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 7: case 8: case 10: case 11: case 16:
    case 19: case 20: case 21: case 22: case 50: case 51:
        break;
    case 5: case 6: case 9: case 13: case 47:
        PutPoint(buf, PR_ParmVector(2));
        break;
    case 12:
        SZ_PutByte(buf, ParmInteger(2));
        SZ_PutByte(buf, ParmInteger(3));
        break;
    case 14: case 15:
        PutPoint(buf, PR_ParmVector(2));
        SZ_PutShort(buf, ParmInteger(3));
        break;
    case 17: case 46:
        PutPoint(buf, PR_ParmVector(2));
        PutPoint(buf, PR_ParmVector(3));
        break;
    case 48:
        PutPoint(buf, PR_ParmVector(2));
        SZ_PutByte(buf, ParmInteger(3));
        PutCutString(buf, PR_ParmString(4));
        break;
    case 52:
        PutPoint(buf, PR_ParmVector(2));
        PutPoint(buf, PR_ParmVector(3));
        SZ_PutByte(buf, ParmInteger(4));
        SZ_PutByte(buf, ParmInteger(5));
        break;
    default:
        Console_Printf("Unimplemented Builtin handling\n");
        break;
    }
    SendToDatagram(s.buf);
}

// 117
void PF_DrawLocalLine()
{
    const Vector3 start = PR_ParmVector(0);
    const Vector3 end = PR_ParmVector(1);
    const Vector3 colour = PR_ParmVector(2);
    // A dedicated server has no local client to draw on.
    if (coop.value != 0 || deathmatch.value != 0 || !LocalClient_Present())
        return;
    LocalClient_ColouredLine(start, end, colour);
}

// 118
void PF_SetMenuSlot()
{
    const char* label = PR_ParmString(0);
    const char* command = PR_ParmString(1);
    // Items 1..9 have their own pair of cvars; any other number names the title's.
    const char* label_cvar;
    const char* command_cvar;
    if (!LocalClient_MenuItemCvars(ParmInteger(2), &label_cvar, &command_cvar))
        return;  // no client, so no menu
    Cvar_Set(label_cvar, label);
    Cvar_Set(command_cvar, command);
}

// --- The table --------------------------------------------------------------------------------

void PR_InstallExtensionBuiltins()
{
    // What the previous program left behind: its files are closed, its zone strings freed (no
    // value of the new program can refer to them), and the level buffer was on the hunk that
    // has been released since.
    PF_CloseAllFiles();
    FreeZoneStrings();
    text_file_buffer = nullptr;

    static const BuiltinFunction extension[PR_MAX_BUILTINS - PF_EXTENSION_FIRST_SLOT] = {
        PF_ZoneString,         // 79
        PF_FreeZoneString,     // 80
        PF_StringLength,       // 81
        PF_JoinStrings,        // 82
        PF_StringPart,         // 83
        PF_StringToFloat,      // 84
        PF_StringToVector,     // 85
        PF_FileOpen,           // 86
        PF_FileClose,          // 87
        PF_FileReadLine,       // 88
        PF_FileWrite,          // 89
        PF_RandomVector,       // 90
        PF_EdictStats,         // 91
        PF_StartsWith,         // 92
        PF_ScanVector,         // 93
        PF_VerticalString,     // 94
        PF_SetNumberedGlobal,  // 95
        PF_ClientExecute,      // 96
        PF_CvarText,           // 97
        PF_Unimplemented,      // 98
        PF_HasExtension,       // 99
        PF_CanSee,             // 100
        PF_CanSeeFromSelf,     // 101
        PF_WrapAngle,          // 102
        PF_RadiusDamage,       // 103
        PF_ShowPic,            // 104
        PF_HidePic,            // 105
        PF_MovePic,            // 106
        PF_UpdatePic,          // 107
        PF_ShowPicClient,      // 108
        PF_HidePicClient,      // 109
        PF_MovePicClient,      // 110
        PF_UpdatePicClient,    // 111
        PF_SectionLookup,      // 112
        PF_CustomEffect,       // 113
        PF_LoadTextFile,       // 114
        PF_SearchTextFile,     // 115
        PF_TempEntity,         // 116
        PF_DrawLocalLine,      // 117
        PF_SetMenuSlot,        // 118
        PF_Unimplemented,      // 119
    };
    for (int slot = PF_EXTENSION_FIRST_SLOT; slot < PR_MAX_BUILTINS; ++slot)
        PR_RegisterBuiltin(slot, extension[slot - PF_EXTENSION_FIRST_SLOT]);
}
