// The game program's strings: offsets from the string base, checked on every read, and the
// engine's strings made inside the memory block (see pr_strings.h).
// Engine strings live on the hunk with the level's program: a new program forgets them all.
// Equal engine texts share one copy through a small hash table, so a built-in that returns
// the same literal every frame does not grow the hunk.
#include "server/progs/pr_strings.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "server/progs/pr_exec.h"

const char* pr_strings = nullptr;
int pr_strings_size = 0;

namespace {

// Interned engine texts, by offset; 0 marks an empty slot (offset 0 is the table's own
// empty string and is never interned).
constexpr int INTERN_SLOTS = 1024;
int32_t intern_slots[INTERN_SLOTS];
int intern_used;
bool intern_full_reported;

char* temp_string;
int32_t temp_string_offset;

uint32_t HashText(const char* text)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// The bounds of the engine's memory block; empty when the host has not set it up.
bool BlockBounds(const char** begin, const char** end)
{
    if (!host_startup.membase || host_startup.memsize <= 0)
        return false;
    *begin = static_cast<const char*>(host_startup.membase);
    *end = *begin + host_startup.memsize;
    return true;
}

// The offset of p from the string base, when it fits in 32 bits.
bool OffsetOf(const char* p, int32_t* offset)
{
    const intptr_t diff = reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(pr_strings);
    if (diff < INT32_MIN || diff > INT32_MAX)
        return false;
    *offset = static_cast<int32_t>(diff);
    return true;
}

} // namespace

void PR_StringsNewProgram(const char* base, int size)
{
    pr_strings = base;
    pr_strings_size = size;
    memset(intern_slots, 0, sizeof intern_slots);
    intern_used = 0;
    intern_full_reported = false;
    temp_string = nullptr;
    temp_string_offset = 0;
}

const char* PR_GetStringOrNull(int32_t offset)
{
    if (!pr_strings)
        return nullptr;
    // The table's last byte is zero (the loader checks it), so any offset inside it is a
    // terminated string.
    if (offset >= 0 && offset < pr_strings_size)
        return pr_strings + offset;
    const char* begin;
    const char* end;
    if (!BlockBounds(&begin, &end))
        return nullptr;
    const intptr_t address = reinterpret_cast<intptr_t>(pr_strings) + offset;
    if (address < reinterpret_cast<intptr_t>(begin) || address >= reinterpret_cast<intptr_t>(end))
        return nullptr;
    const char* text = begin + (address - reinterpret_cast<intptr_t>(begin));
    if (!memchr(text, 0, size_t(end - text)))
        return nullptr;
    return text;
}

const char* PR_GetString(int32_t offset)
{
    const char* text = PR_GetStringOrNull(offset);
    if (!text)
        PR_ProgramError("bad string offset %i", offset);
    return text;
}

char* PR_AllocLevelString(int length, int32_t* offset)
{
    if (!pr_strings)
        Host_Error("PR_AllocLevelString: no program loaded");
    if (length < 0)
        length = 0;
    char* text = static_cast<char*>(Hunk_AllocName(int64_t(length) + 1, "edstring"));
    if (!OffsetOf(text, offset))
        Host_Error("PR_AllocLevelString: string out of the program's reach");
    return text;
}

int32_t PR_EngineString(const char* text)
{
    if (!pr_strings)
        return 0;
    if (!*text)
        return pr_strings_size > 0 ? pr_strings_size - 1 : 0;  // the table's last byte is 0

    const uint32_t hash = HashText(text);
    int slot = int(hash % INTERN_SLOTS);
    if (intern_used < INTERN_SLOTS / 2) {
        for (;; slot = (slot + 1) % INTERN_SLOTS) {
            const int32_t existing = intern_slots[slot];
            if (!existing)
                break;
            if (!strcmp(pr_strings + existing, text))
                return existing;
        }
    } else if (!intern_full_reported) {
        intern_full_reported = true;
        Console_DevPrintf("PR_EngineString: many distinct engine strings this level\n");
    }

    const int length = int(strnlen(text, INT32_MAX / 2));
    int32_t offset;
    char* copy = PR_AllocLevelString(length, &offset);
    memcpy(copy, text, size_t(length));
    if (intern_used < INTERN_SLOTS / 2 && offset != 0) {
        intern_slots[slot] = offset;
        ++intern_used;
    }
    return offset;
}

int32_t PR_StringOffset(const char* text)
{
    if (!pr_strings || !text)
        return 0;
    const char* begin;
    const char* end;
    int32_t offset;
    if (BlockBounds(&begin, &end) && text >= begin && text < end && OffsetOf(text, &offset))
        return offset;
    if (text >= pr_strings && text < pr_strings + pr_strings_size)
        return int32_t(text - pr_strings);
    return PR_EngineString(text);
}

char* PR_TempString(int32_t* offset)
{
    if (!temp_string)
        temp_string = PR_AllocLevelString(PR_TEMP_STRING_SIZE - 1, &temp_string_offset);
    *offset = temp_string_offset;
    return temp_string;
}
