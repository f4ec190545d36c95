// MSS ("Memory Supervision System" 1.2): the debug allocator behind the host memory block and
// the short-lived image and model buffers. Each block is wrapped in guard bytes, filled on
// allocation and release and checked on release; every call is counted and logged, and an
// exit report lists the usage.
// The block records are an address-sorted array searched by halves. Options are read from
// a global file (MSS_CFG) and a local one; values that cannot be used (a guard size beyond
// MSS_MAX_WATCH_SIZE) leave the option unchanged with a note in the log header.
// Start-up seeds the shared generator from the clock (that is what makes each run of the game
// differ); false failures draw from it only when they are asked for, so by default MSS never
// moves the game's sequence.
// Depends on: the shared random generator, the C library (heap, stdio, time, atexit, getenv).
#include "foundation/mss.h"

#include "foundation/rng.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Hands out heap blocks with guard bytes on both sides, remembers who asked for them, and logs
// calls, warnings and usage counts. An entry point first passes check_if_initialized, which on
// first use seeds the generator, reads the options, opens the logs and writes the header;
// deinitialize_if_restarted closes that bracket. In between, a new block goes from malloc through
// guard filling into the sorted record array, and a released one through lookup and guard check to
// free. Options, records, counters and log handles are file-wide state shared by these steps. The
// guard size fixes the layout of a block, so it has to stay unchanged while blocks are live.
static const char MSS_VERSION[] = "1.2";

constexpr int MSS_TEXT_SIZE = 2048;        // one formatted log entry; longer text is cut
constexpr int MSS_CFG_LINE_SIZE = 256;     // 255 characters and the terminator
// Longer texts are cut to 127 characters. The record holds copies, so the caller's strings need
// not outlive the call.
constexpr int MSS_FIELD_SIZE = 128;        // function and path texts kept per block
constexpr int MSS_MAX_NOTES = 32;          // unknown-option notes kept for the header
// Twice this, 131072 bytes, is the most that guards add to a block, so the subtraction from
// PTRDIFF_MAX in Mss_Allocate cannot wrap.
constexpr long MSS_MAX_WATCH_SIZE = 65536; // guard bytes on each side
constexpr int MSS_WRAP_COLUMN = 77;
constexpr int MSS_EXIT_ON_WARNING_CODE = 255;

// ---------------------------------------------------------------------------------------------
// Methods

const char* mss_method_name(int method)
{
    switch (method) {
    case MSS_METHOD_NEW: return "new";
    case MSS_METHOD_NEW_ARRAY: return "new[]";
    case MSS_METHOD_DELETE: return "delete";
    case MSS_METHOD_DELETE_ARRAY: return "delete[]";
    case MSS_METHOD_MALLOC: return "malloc";
    case MSS_METHOD_REALLOC: return "realloc";
    case MSS_METHOD_CALLOC: return "calloc";
    case MSS_METHOD_FREE: return "free";
    case MSS_METHOD_XMALLOC: return "xmalloc";
    case MSS_METHOD_XREALLOC: return "xrealloc";
    case MSS_METHOD_XFREE: return "xfree";
    case MSS_METHOD_CFREE: return "cfree";
    case MSS_METHOD_STRDUP: return "strdup";
    default: return "unknown";
    }
}

// Slots 1 to 13 take the method codes. A new code needs a larger count here, or MethodSlot books
// it under slot 0, which mss_report_usage does not print.
constexpr int MSS_METHOD_SLOTS = 14;  // index 0 counts codes outside the table

// Keeps a method code usable as an index into the counter arrays: 13 stays 13, while 14, 0 or a
// negative code becomes 0.
static int MethodSlot(int method)
{
    return method >= 1 && method < MSS_METHOD_SLOTS ? method : 0;
}

// Blocks from these methods may be released by free, xfree or cfree. An allocation method left out
// here makes Mss_Deallocate warn about such a release.
static bool IsMallocFamily(int method)
{
    return method == MSS_METHOD_MALLOC || method == MSS_METHOD_REALLOC ||
           method == MSS_METHOD_CALLOC || method == MSS_METHOD_XMALLOC ||
           method == MSS_METHOD_XREALLOC || method == MSS_METHOD_STRDUP;
}

// Feeds the wording of the mismatch warnings. Codes other than the two new forms get the free
// text, unknown ones included.
static const char* ShouldBeReleasedBy(int method)
{
    if (method == MSS_METHOD_NEW)
        return "`delete'";
    if (method == MSS_METHOD_NEW_ARRAY)
        return "`delete[]'";
    return "`free', `xfree' or `cfree'";
}

// ---------------------------------------------------------------------------------------------
// Options

enum MssOptionKind { OPT_FLAG, OPT_INTEGER, OPT_HEX, OPT_TEXT };
enum MssOptionSource { FROM_DEFAULT, FROM_LOCAL, FROM_GLOBAL };

// One setting with its default, the value in force and where that value came from. kind tells
// whether number or text is the one that counts.
struct MssOption {
    const char* name;
    MssOptionKind kind;
    long default_number;
    const char* default_text;
    // Zero until Options_SetDefaults copies default_number, so the table is not ready for use
    // before mss_load_options has run.
    long number;
    char text[MSS_CFG_LINE_SIZE];
    MssOptionSource source;
};

// Indexes the options table by position, so both lists must keep the same order; a name added to
// one alone shifts the settings behind it. MSS_OPTION_COUNT stays last because it sizes the table.
enum MssOptionIndex {
    LOG_FILE_NAME,
    GENERATE_SPECIAL_LOG,
    SPECIAL_LOG_FILE_NAME,
    LOG_TO_STDOUT,
    LOG_TO_STDERR,
    SHOW_LOGS,
    WATCH_LIMITS,
    WATCH_SIZE,
    WATCH_VALUE,
    CHECK_ON_DEALLOC,
    CHECK_ALL_ON_ALLOC,
    FILL_MEM_ON_ALLOC,
    FILL_MEM_ON_ALLOC_VALUE,
    FILL_MEM_ON_DEALLOC,
    FILL_MEM_ON_DEALLOC_VALUE,
    EXIT_ON_WARNING,
    FALSE_ALLOC_FAILS,
    EXTRA_NEWLINE,
    WORD_WRAP,
    WARN_ON_ALL_NULL_DEALLOCS,
    ZERO_LEN_ALLOC_RETURN_NULL,
    MSS_OPTION_COUNT
};

// Every option has its own storage: writing one never changes another.
static MssOption options[MSS_OPTION_COUNT] = {
    {"LogFileName", OPT_TEXT, 0, "mss.log", 0, "", FROM_DEFAULT},
    {"GenerateSpecialLog", OPT_FLAG, 0, nullptr, 0, "", FROM_DEFAULT},
    {"SpecialLogFileName", OPT_TEXT, 0, "slog.mss", 0, "", FROM_DEFAULT},
    {"LogToSTDOUT", OPT_FLAG, 0, nullptr, 0, "", FROM_DEFAULT},
    {"LogToSTDERR", OPT_FLAG, 0, nullptr, 0, "", FROM_DEFAULT},
    {"ShowLogs", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"WatchLimits", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"WatchSize", OPT_INTEGER, 32, nullptr, 0, "", FROM_DEFAULT},
    {"WatchValue", OPT_HEX, 0xA8, nullptr, 0, "", FROM_DEFAULT},
    {"CheckOnDealloc", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"CheckAllOnAlloc", OPT_FLAG, 0, nullptr, 0, "", FROM_DEFAULT},
    {"FillMemOnAlloc", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"FillMemOnAllocValue", OPT_HEX, 0x98, nullptr, 0, "", FROM_DEFAULT},
    {"FillMemOnDeAlloc", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"FillMemOnDeAllocValue", OPT_HEX, 0x86, nullptr, 0, "", FROM_DEFAULT},
    {"ExitOnWarning", OPT_FLAG, 0, nullptr, 0, "", FROM_DEFAULT},
    {"FalseAllocFails", OPT_INTEGER, 0, nullptr, 0, "", FROM_DEFAULT},
    {"ExtraNewline", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"WordWrap", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"WarnOnAllNULLDeallocs", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
    {"ZeroLenAllocReturnNULL", OPT_FLAG, 1, nullptr, 0, "", FROM_DEFAULT},
};

static long Opt(MssOptionIndex index)
{
    return options[index].number;
}

static const char* OptText(MssOptionIndex index)
{
    return options[index].text;
}

static void Options_SetDefaults()
{
    for (MssOption& option : options) {
        option.number = option.default_number;
        snprintf(option.text, sizeof option.text, "%s",
                 option.default_text ? option.default_text : "");
        option.source = FROM_DEFAULT;
    }
}

// ---------------------------------------------------------------------------------------------
// State

struct MssBlockRecord {
    uint8_t* user;  // the pointer handed out
    // Bytes the caller asked for, without guards; the rear guard starts at user + size.
    size_t size;
    int method;
    unsigned long line;
    char function[MSS_FIELD_SIZE];
    char path[MSS_FIELD_SIZE];
};

// Totals of the current run, zeroed by mss_restart. bytes adds up requested sizes: a 100-byte
// block counts 100, although with guards of 32 it takes 164 bytes of heap.
struct MssCounters {
    unsigned long blocks;
    unsigned long bytes;
    unsigned long max_bytes;
    // Raised on entry to a call, while succeeded goes up only once the call is granted, so the gap
    // between them shows refused and failed calls.
    unsigned long called[MSS_METHOD_SLOTS];
    unsigned long succeeded[MSS_METHOD_SLOTS];
};

static bool mss_started;
static bool mss_exit_report_done;  // the process's exit handlers ran (or a restart ended the run)
static bool mss_reopened;          // a call after the exit report reopened the logs
// Survives mss_restart: an atexit handler cannot be withdrawn, so one registration serves the
// later runs too.
static bool mss_atexit_registered;
static int mss_nesting;
// Balance of mss_hold_threading and mss_enable_threading; it is a count and takes no lock.
static int mss_threading_holds;

static FILE* mss_log;
static FILE* mss_special_log;

static MssBlockRecord* records;  // sorted by user address
static size_t record_count;
static size_t record_capacity;
static MssCounters counters;

// What the start-up found, for the log header.
static char env_value[MSS_CFG_LINE_SIZE];
static bool env_set;
static bool global_loaded;
static bool local_loaded;
static char local_cfg_name[MSS_CFG_LINE_SIZE];
// Problems found while reading the options wait here, because the logs are opened from those same
// options and do not exist yet.
static char notes[MSS_MAX_NOTES][MSS_CFG_LINE_SIZE * 2];
static int note_count;

static void mss_exit_report();

// A null pointer for %s is undefined in the printf family, so caller names pass through here
// first.
static const char* Text(const char* text)
{
    return text ? text : "(null)";
}

[[noreturn]] static void Mss_InternalOutOfMemory()
{
    // Goes to stderr because memory can run out while the configuration is read, before a log is
    // open. mss_exit_report then returns at once, as mss_started is still false.
    fputs("Fatal error:  Out of memory in MSS internal function.\n", stderr);
    mss_exit_report();
    exit(1);
}

// ---------------------------------------------------------------------------------------------
// Log writing

static void Log_Raw(const char* text)
{
    if (!mss_log)
        return;
    // fputs takes the text as it is, so percent signs in paths or option values are not read as
    // formats.
    fputs(text, mss_log);
    // Flushed on each write, so lines already logged are not lost in a buffer if the program
    // crashes next.
    fflush(mss_log);
}

static void Log_Rawf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void Log_Rawf(const char* fmt, ...)
{
    char text[MSS_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log_Raw(text);
}

// Does nothing unless GenerateSpecialLog opened the second log. Unlike Log_Rawf it formats
// straight into the file, so its text is not cut at MSS_TEXT_SIZE.
static void Special_Rawf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void Special_Rawf(const char* fmt, ...)
{
    if (!mss_special_log)
        return;
    va_list args;
    va_start(args, fmt);
    vfprintf(mss_special_log, fmt, args);
    va_end(args);
    fflush(mss_special_log);
}

static void Log_Rule()
{
    Log_Raw("------------------------------------------------------------------------------\n");
}

// Writes prefix + text; with WordWrap each line is broken at the last blank before column 77
// (hard at 77 without one), the blank kept at the line's end, continuation lines indented by
// the prefix's width.
static void Log_Wrapped(const char* prefix, const char* text)
{
    const int prefix_width = (int)strlen(prefix);
    // The prefix uses up part of the 77 columns: "WARNING: " is 9 wide and leaves 68 for text,
    // "LOG: " is 5 wide and leaves 72. At least 1 is kept so that the loop below still advances
    // with a very wide prefix.
    const int width = MSS_WRAP_COLUMN - prefix_width > 0 ? MSS_WRAP_COLUMN - prefix_width : 1;
    char line[MSS_TEXT_SIZE];
    bool first = true;
    const char* p = text;
    while (*p) {
        const char* line_end = strchr(p, '\n');
        int length = line_end ? (int)(line_end - p) : (int)strlen(p);
        // Runs at least once, so an empty line within the text still produces an output line.
        do {
            int take = length;
            if (Opt(WORD_WRAP) && length > width) {
                take = width;  // no blank: break hard at the column
                // Searches backwards from the last column that fits. With width 68 and the last
                // blank at index 60, take becomes 61: the blank ends this line and the next one
                // starts with the word after it.
                for (int i = width - 1; i >= 0; --i) {
                    if (p[i] == ' ') {
                        take = i + 1;
                        break;
                    }
                }
            }
            // A continuation line passes an empty prefix, which the padded field turns into
            // prefix_width blanks.
            snprintf(line, sizeof line, "%-*s%.*s\n", prefix_width, first ? prefix : "", take, p);
            Log_Raw(line);
            first = false;
            p += take;
            length -= take;
        } while (length > 0);
        // Steps over the line feed. A text that ends in one stops the outer loop here, without an
        // extra empty line.
        if (line_end)
            p = line_end + 1;
    }
}

enum EntryKind { ENTRY_LOG, ENTRY_MESSAGE, ENTRY_WARNING };

static void Log_Entry(EntryKind kind, bool force, const char* text)
{
    // ShowLogs silences logs and messages but not warnings; force lets through results that must
    // appear, such as those of a full guard check.
    if (kind != ENTRY_WARNING && !Opt(SHOW_LOGS) && !force)
        return;
    const char* prefix = kind == ENTRY_WARNING ? "WARNING: " : kind == ENTRY_MESSAGE ? "MSG: " : "LOG: ";
    Log_Wrapped(prefix, text);
    if (Opt(EXTRA_NEWLINE))
        Log_Raw("\n");
}

static void Log_Entryf(EntryKind kind, bool force, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
static void Log_Entryf(EntryKind kind, bool force, const char* fmt, ...)
{
    char text[MSS_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log_Entry(kind, force, text);
}

// With ExitOnWarning the process ends after the warning just written.
static void Mss_MaybeAbort()
{
    if (!Opt(EXIT_ON_WARNING))
        return;
    Log_Raw("---------------------------------------------------\n");
    Log_Raw("MSS IS ABORTING EXECUTION DUE TO THE WARNING ABOVE.\n");
    Log_Raw("---------------------------------------------------\n");
    // Writes the report and closes the logs ahead of exit. The registered handler then finds
    // mss_exit_report_done set and adds nothing.
    mss_exit_report();
    exit(MSS_EXIT_ON_WARNING_CODE);
}

// A warning about a call, between rule lines; aborting afterwards only when allowed.
static void Log_CallWarning(bool may_abort, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void Log_CallWarning(bool may_abort, const char* fmt, ...)
{
    char text[MSS_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Log_Rule();
    Log_Entry(ENTRY_WARNING, true, text);
    Log_Rule();
    // Wrong use by the caller passes true; failed allocations, real or simulated, pass false, so
    // ExitOnWarning does not turn them into an exit here.
    if (may_abort)
        Mss_MaybeAbort();
}

// ---------------------------------------------------------------------------------------------
// Configuration files

struct MssConfigPair {
    char key[MSS_CFG_LINE_SIZE];
    char value[MSS_CFG_LINE_SIZE];
};

// Pairs in file order. The config owns the array, and mss_cfg_rewrite frees both.
struct MssConfig {
    MssConfigPair* pairs;
    int count;
    int capacity;
};

// Starts at 16 elements and doubles from there: 16, 32, 64. The caller must store the returned
// address, as realloc may move the array. Failure ends the process, so there is no null to handle.
static void* Mss_HeapGrow(void* array, int* capacity, size_t element_size)
{
    const int grown = *capacity ? *capacity * 2 : 16;
    void* bigger = realloc(array, (size_t)grown * element_size);
    if (!bigger)
        Mss_InternalOutOfMemory();
    *capacity = grown;
    return bigger;
}

// Turns the escapes \\ \n \r \" \t (letters in either case) into their characters; a
// backslash before anything else stays. Returns the position after the value: a quoted value
// ends at the next unescaped '"', an unquoted one at the line's end.
static void Cfg_ReadValue(const char* from, char* out, int out_size)
{
    const bool quoted = *from == '"';
    if (quoted)
        ++from;
    int length = 0;
    while (*from && length < out_size - 1) {
        char c = *from;
        if (quoted && c == '"')
            break;
        // The test of from[1] keeps a backslash at the very end of the text as a plain character
        // instead of stepping over the terminator.
        if (c == '\\' && from[1]) {
            const char e = from[1];
            char meant = 0;
            switch (tolower((unsigned char)e)) {
            case '\\': meant = '\\'; break;
            case 'n': meant = '\n'; break;
            case 'r': meant = '\r'; break;
            case 't': meant = '\t'; break;
            case '"': meant = '"'; break;
            default: break;
            }
            // An unknown escape falls through and keeps its backslash: \g stays two characters,
            // while \t becomes a tab. A path such as C:\temp therefore needs its backslash
            // doubled.
            if (meant) {
                out[length++] = meant;
                from += 2;
                continue;
            }
        }
        out[length++] = c;
        ++from;
    }
    out[length] = 0;
    // Trimming comes after the escapes are turned, so blanks before a closing quote and an escaped
    // line feed at the end are removed too.
    while (length > 0 && isspace((unsigned char)out[length - 1]))
        out[--length] = 0;
}

static bool Cfg_IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line into a key and a value; false for blank lines, comments and lines without '='.
static bool Cfg_ParseLine(char* line, MssConfigPair* pair)
{
    char* p = line;
    while (Cfg_IsBlank(*p))
        ++p;
    // A '#' starts a comment only as the first character after leading blanks; further along the
    // line it belongs to the key or value.
    if (!*p || *p == '#')
        return false;
    int key_length = 0;
    while (*p && !Cfg_IsBlank(*p) && *p != '=') {
        if (key_length < (int)sizeof pair->key - 1)
            pair->key[key_length++] = *p;
        ++p;
    }
    pair->key[key_length] = 0;
    while (Cfg_IsBlank(*p))
        ++p;
    if (*p != '=')
        return false;
    ++p;
    while (Cfg_IsBlank(*p))
        ++p;
    Cfg_ReadValue(p, pair->value, sizeof pair->value);
    return true;
}

// The caller releases the result with mss_cfg_rewrite. Null means no path or a file that cannot be
// opened; a file without usable lines gives an empty config and still counts as loaded.
MssConfig* mss_cfg_load(const char* path)
{
    if (!path)
        return nullptr;
    // Binary mode can leave carriage returns in the text, so the loop below strips them itself and
    // files with either line ending read alike.
    FILE* file = fopen(path, "rb");
    if (!file)
        return nullptr;
    MssConfig* config = (MssConfig*)calloc(1, sizeof(MssConfig));
    if (!config)
        Mss_InternalOutOfMemory();

    char line[MSS_CFG_LINE_SIZE];
    while (fgets(line, sizeof line, file)) {
        size_t length = strlen(line);
        const bool complete = length > 0 && line[length - 1] == '\n';
        // A line longer than 255 characters keeps its first 255; the rest is skipped rather
        // than read as a line of its own.
        if (!complete && !feof(file)) {
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        // Carriage returns and line feeds are dropped wherever they are.
        size_t kept = 0;
        for (size_t i = 0; i < length; ++i)
            if (line[i] != '\r' && line[i] != '\n')
                line[kept++] = line[i];
        line[kept] = 0;

        MssConfigPair pair;
        if (!Cfg_ParseLine(line, &pair))
            continue;
        if (config->count >= config->capacity)
            config->pairs = (MssConfigPair*)Mss_HeapGrow(config->pairs, &config->capacity,
                                                         sizeof(MssConfigPair));
        config->pairs[config->count++] = pair;
    }
    fclose(file);
    return config;
}

// Ignores case, and accepts a null config so that lookups work when a file was not loaded. The
// result points into the config's array and is invalid once the config is freed.
static const MssConfigPair* Cfg_Find(MssConfig* config, const char* key)
{
    if (!config || !key)
        return nullptr;
    // The first line naming a key is the one used.
    for (int i = 0; i < config->count; ++i) {
        const char* a = config->pairs[i].key;
        const char* b = key;
        // The end of b needs no test of its own: its zero differs from a nonzero *a and stops the
        // loop. "Watch" against "WatchSize" stops when a ends, and the check that both ended
        // rejects it.
        while (*a && tolower((unsigned char)*a) == tolower((unsigned char)*b)) {
            ++a;
            ++b;
        }
        if (!*a && !*b)
            return &config->pairs[i];
    }
    return nullptr;
}

static bool Cfg_EqualNoCase(const char* a, const char* b)
{
    while (*a && tolower((unsigned char)*a) == tolower((unsigned char)*b)) {
        ++a;
        ++b;
    }
    return !*a && !*b;
}

// The text returned belongs to the config, or is the caller's own default, so it must be copied
// before mss_cfg_rewrite if it is needed longer.
const char* mss_cfg_lookup_text(MssConfig* config, const char* key, const char* default_text)
{
    const MssConfigPair* pair = Cfg_Find(config, key);
    return pair ? pair->value : default_text;
}

// Yes/True 1, No/False 0, otherwise a whole integer (decimal, 0x hexadecimal, leading-0
// octal) that fits a long; false for anything else.
static bool Cfg_ParseNumber(const char* text, long* out)
{
    if (Cfg_EqualNoCase(text, "True") || Cfg_EqualNoCase(text, "Yes")) {
        *out = 1;
        return true;
    }
    if (Cfg_EqualNoCase(text, "False") || Cfg_EqualNoCase(text, "No")) {
        *out = 0;
        return true;
    }
    if (!*text)
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 picks the notation from the prefix: 32, 0x20 and 040 give the same number.
    const long value = strtol(text, &end, 0);
    // Trailing text such as the k in "32k" makes the whole value invalid, as does a number too
    // large for a long.
    if (errno == ERANGE || end == text || *end)
        return false;
    *out = value;
    return true;
}

// A missing key and an unusable value both give back current, so the caller cannot tell them
// apart.
long mss_cfg_lookup_number(MssConfig* config, const char* key, long current)
{
    const MssConfigPair* pair = Cfg_Find(config, key);
    long value;
    if (!pair || !Cfg_ParseNumber(pair->value, &value))
        return current;
    return value;
}

// Releases the pairs and the config itself; nothing is written to a file. Null is accepted, which
// lets mss_load_options pass on files that were not loaded.
void mss_cfg_rewrite(MssConfig* config)
{
    if (!config)
        return;
    free(config->pairs);
    free(config);
}

static void Notes_Add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void Notes_Add(const char* fmt, ...)
{
    // Notes beyond the table's 32 entries are dropped.
    if (note_count >= MSS_MAX_NOTES)
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(notes[note_count], sizeof notes[note_count], fmt, args);
    va_end(args);
    ++note_count;
}

// A value the option cannot take: a guard size that is negative or would make block sizes
// overflow.
static bool Option_Accepts(int index, long value)
{
    if (index == WATCH_SIZE)
        return value >= 0 && value <= MSS_MAX_WATCH_SIZE;
    return true;
}

// Lays one loaded file over the values already set, then notes names that match no option. An
// option the file does not mention keeps its value and source, which is how a local file changes
// only what it names.
void read_config(MssConfig* config, MssConfigSource source)
{
    if (!config)
        return;
    const char* file_text =
        source == MSS_CFG_GLOBAL ? "GLOBAL configurationfile" : "LOCAL configurationfile";
    const MssOptionSource from = source == MSS_CFG_GLOBAL ? FROM_GLOBAL : FROM_LOCAL;

    for (int i = 0; i < MSS_OPTION_COUNT; ++i) {
        MssOption& option = options[i];
        const MssConfigPair* pair = Cfg_Find(config, option.name);
        if (!pair)
            continue;
        if (option.kind == OPT_TEXT) {
            snprintf(option.text, sizeof option.text, "%s", pair->value);
            option.source = from;
            continue;
        }
        long value;
        if (!Cfg_ParseNumber(pair->value, &value))
            continue;  // left as it was
        if (!Option_Accepts(i, value)) {
            Notes_Add("Error in %s; Value `%s' of option `%s' is out of range", file_text,
                      pair->value, option.name);
            continue;
        }
        // A flag given as 5 is stored as 1, so the source of a yes makes no difference later.
        option.number = option.kind == OPT_FLAG ? (value != 0) : value;
        option.source = from;
    }

    for (int i = 0; i < config->count; ++i) {
        const char* key = config->pairs[i].key;
        // This name is not in the options table: mss_load_options looks it up in the global file
        // itself. In a local file it is noted as unknown.
        bool known = source == MSS_CFG_GLOBAL && Cfg_EqualNoCase(key, "LocalCFGFile");
        for (int k = 0; k < MSS_OPTION_COUNT && !known; ++k)
            known = Cfg_EqualNoCase(key, options[k].name);
        if (!known)
            Notes_Add("Error in %s; Unknown option `%s'", file_text, key);
    }
}

static void mss_load_options()
{
    Options_SetDefaults();
    note_count = 0;

    const char* env = getenv("MSS_CFG");
    env_set = env != nullptr;
    snprintf(env_value, sizeof env_value, "%s", env ? env : "");
    MssConfig* global = env ? mss_cfg_load(env) : nullptr;
    global_loaded = global != nullptr;
    // With no global file the lookup gets a null config and yields "mss.cfg". The name is copied
    // because the header prints it after the global config has been freed.
    snprintf(local_cfg_name, sizeof local_cfg_name, "%s",
             mss_cfg_lookup_text(global, "LocalCFGFile", "mss.cfg"));
    MssConfig* local = mss_cfg_load(local_cfg_name);
    local_loaded = local != nullptr;

    // The global file first, then the local one, so local values win.
    read_config(global, MSS_CFG_GLOBAL);
    read_config(local, MSS_CFG_LOCAL);
    // Both can go now: read_config copied the option texts into the table.
    mss_cfg_rewrite(global);
    mss_cfg_rewrite(local);
}

// ---------------------------------------------------------------------------------------------
// Logs

static void mss_open_logs(const char* mode)
{
    // Checked before a log is opened, because mss_log holds a single destination.
    if (Opt(LOG_TO_STDOUT) && Opt(LOG_TO_STDERR)) {
        fputs("MSS: Both logging to stdout and stderr was specified.\n", stderr);
        exit(1);
    }
    // mode is "wt" at the start of a run, which empties old logs, and "at" when a late call
    // reopens them to add lines.
    if (Opt(GENERATE_SPECIAL_LOG)) {
        mss_special_log = fopen(OptText(SPECIAL_LOG_FILE_NAME), mode);
        if (!mss_special_log) {
            fprintf(stderr,
                    "MSS: Error opening special logfile (%s); check name, attribs or disk space.\n",
                    OptText(SPECIAL_LOG_FILE_NAME));
            exit(1);
        }
    }
    if (Opt(LOG_TO_STDERR)) {
        mss_log = stderr;
    } else if (Opt(LOG_TO_STDOUT)) {
        mss_log = stdout;
    } else {
        mss_log = fopen(OptText(LOG_FILE_NAME), mode);
        if (!mss_log) {
            fprintf(stderr, "MSS: Error opening logfile (%s); check name, attribs or disk space.\n",
                    OptText(LOG_FILE_NAME));
            exit(1);
        }
    }
}

static void mss_close_logs()
{
    // stdout and stderr belong to the whole process, so they are flushed and left open. Clearing
    // the pointer afterwards turns later log writes into no-ops.
    if (mss_log && mss_log != stdout && mss_log != stderr)
        fclose(mss_log);
    else if (mss_log)
        fflush(mss_log);
    mss_log = nullptr;
    if (mss_special_log)
        fclose(mss_special_log);
    mss_special_log = nullptr;
}

static const char* SourceText(MssOptionSource source)
{
    return source == FROM_LOCAL ? "(local file)" : source == FROM_GLOBAL ? "(global file)" : "(default)";
}

static const char* SpecialSourceText(MssOptionSource source)
{
    return source == FROM_LOCAL ? "Local" : source == FROM_GLOBAL ? "Global" : "Default";
}

static void Header_Line(const char* prefix, const char* text)
{
    Log_Wrapped(prefix, text);
}

// Prints what mss_load_options found, so it needs the options loaded and the logs open.
static void mss_write_header()
{
    Log_Rule();
    Log_Rawf("MSS -- Memory Supervision System version %s\n", MSS_VERSION);
    Log_Raw("MSS Normal Logfile.\n\n");
    if (!env_set)
        Header_Line("WARNING: ", "Environment variable `MSS_CFG' not set. Unable to use global "
                                 "configuration file.\n");
    else if (!global_loaded)
        Header_Line("WARNING: ", "Environment variable `MSS_CFG' does not point to an existing "
                                 "file. No global configuration file could be loaded.\n");
    // With a local file but no global one nothing is added here; the warning about MSS_CFG above
    // is then the whole message.
    if (!global_loaded && !local_loaded)
        Header_Line("WARNING: ", "No local configuration file found either, using hard-coded "
                                 "default values only.\n");
    else if (global_loaded && !local_loaded)
        Header_Line("WARNING: ", "No local configuration file found, using options from global "
                                 "configuration file to override hard-coded values.\n");
    else if (global_loaded && local_loaded)
        Header_Line("NOTE: ", "Using global configuration file pointed to by environment "
                              "variable `MSS_CFG', and local configuration file in current "
                              "directory to override hard-coded default values.\n");

    Log_Raw("\nOption List:\n\n");
    for (const MssOption& option : options) {
        if (option.kind == OPT_FLAG)
            Log_Rawf("%-35s %-14s", option.name, option.number ? "Yes" : "No");
        else if (option.kind == OPT_TEXT)
            Log_Rawf("%-35s %-14s", option.name, option.text);
        else if (option.kind == OPT_INTEGER)
            Log_Rawf("%-35s %-14li", option.name, option.number);
        else
            Log_Rawf("%-35s 0x%-12lX", option.name, option.number);
        Log_Rawf(" %s\n", SourceText(option.source));
    }
    Log_Raw("\n");
    for (int i = 0; i < note_count; ++i)
        Log_Rawf("WARNING: %s\n", notes[i]);
    Log_Rule();

    char when[64] = "";
    const time_t now = time(nullptr);
    const struct tm* local = localtime(&now);
    // localtime may return null, in which case the time is left empty.
    if (local)
        strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", local);
    Log_Rawf("Logging started at %s\n", when);
    if (Opt(EXTRA_NEWLINE))
        Log_Raw("\n");

    Special_Rawf("VERSION: MSS=\"%s\"\n", MSS_VERSION);
    Special_Rawf("INIT: ENVVAR=\"%s\" ", env_value);
    Special_Rawf(global_loaded ? "GLOBAL=\"True\" " : "GLOBAL=\"False\" ");
    Special_Rawf(local_loaded ? "LOCAL=\"True\" " : "LOCAL=\"False\" ");
    Special_Rawf("LOCALCFGFILE=\"%s\"\n", local_cfg_name);
    for (const MssOption& option : options) {
        Special_Rawf("OPTION: NAME=\"%s\" ", option.name);
        // Hex options reach this log as decimal: the WatchValue default appears as 168 here and as
        // 0xA8 in the normal log.
        if (option.kind == OPT_FLAG)
            Special_Rawf("VALUE=\"%s\" ", option.number ? "Yes" : "No");
        else if (option.kind == OPT_TEXT)
            Special_Rawf("VALUE=\"%s\" ", option.text);
        else
            Special_Rawf("VALUE=\"%li\" ", option.number);
        Special_Rawf("FROM=\"%s\"\n", SpecialSourceText(option.source));
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up, nesting and the exit report

static void mss_report_usage()
{
    if (counters.blocks)
        Log_Rawf("INFO: %lu blocks currently allocated.\n", counters.blocks);
    else
        Log_Raw("INFO: NO blocks currently allocated.\n");
    if (counters.blocks)
        Log_Rawf("INFO: %lu bytes of memory currently used.\n", counters.bytes);
    Log_Rawf("INFO: %lu bytes maximum memory used.\n", counters.max_bytes);
    Log_Raw("\n");
    Log_Raw("Method       Times Called    Successful Calls\n");
    Log_Raw("---------------------------------------------\n");
    static const int order[] = {MSS_METHOD_NEW,      MSS_METHOD_NEW_ARRAY, MSS_METHOD_DELETE,
                                MSS_METHOD_DELETE_ARRAY, MSS_METHOD_MALLOC, MSS_METHOD_XMALLOC,
                                MSS_METHOD_REALLOC,  MSS_METHOD_XREALLOC,  MSS_METHOD_STRDUP,
                                MSS_METHOD_CALLOC,   MSS_METHOD_FREE,      MSS_METHOD_CFREE,
                                MSS_METHOD_XFREE};
    for (int method : order)
        Log_Rawf("%-10s   %8lu         %8lu \n", mss_method_name(method), counters.called[method],
                 counters.succeeded[method]);
}

static void mss_exit_report()
{
    // Reached from the exit handler, from fatal paths and from mss_restart, so it may be called
    // more than once. A run gets one report, plus another if a late call had reopened the logs.
    if (!mss_started || (mss_exit_report_done && !mss_reopened))
        return;
    Log_Rule();
    Log_Raw("MSG: Listing info about allocated blocks at end(?) of program:\n");
    mss_report_usage();
    Log_Rule();
    mss_close_logs();
    mss_exit_report_done = true;
    mss_reopened = false;
}

static void mss_startup()
{
    // The clock counts whole seconds, so two runs started within the same second get the same
    // seed.
    Rng_Seed((uint32_t)time(nullptr));
    // Must precede mss_open_logs, which takes the file names and destinations from the options.
    mss_load_options();
    mss_open_logs("wt");
    mss_write_header();
    // Set after the steps above, so a process that ends during them writes no usage report.
    mss_started = true;
    mss_exit_report_done = false;
    if (!mss_atexit_registered) {
        if (atexit(mss_exit_report) != 0) {
            fputs("MSS: Error registering atexit() function.\n", stderr);
            exit(1);
        }
        mss_atexit_registered = true;
    }
}

// Opens the bracket around an entry point and must be matched by deinitialize_if_restarted. After
// the exit report the outermost call reopens the logs; a nested one sees mss_reopened set and
// leaves them alone.
void check_if_initialized()
{
    ++mss_nesting;
    if (!mss_started) {
        mss_startup();
    } else if (mss_exit_report_done && !mss_reopened) {
        // The exit handlers already ran: this call's lines go to the end of the same logs.
        mss_open_logs("at");
        mss_reopened = true;
    }
}

void deinitialize_if_restarted()
{
    --mss_nesting;
    // An unmatched call ends the process, since the depth could no longer tell when reopened logs
    // may be closed.
    if (mss_nesting < 0) {
        fputs("MSS: Internal Error, deinitialize_if_restarted called more times than\n"
              "     check_if_initialized.  Please submit a bug report.\n",
              stderr);
        exit(-1);
    }
    // A call made after the exit report closes what it reopened: no handler will run again.
    if (mss_nesting == 0 && mss_reopened) {
        mss_close_logs();
        mss_reopened = false;
    }
}

void mss_hold_threading()
{
    ++mss_threading_holds;
}

void mss_enable_threading()
{
    --mss_threading_holds;
    // An extra call is reported on stderr and the balance put back to zero, so here the program
    // goes on.
    if (mss_threading_holds < 0) {
        fputs("MSS:  Error in mss_enable_threading(). Threads enabled more times than\n"
              "      they were disabled. Please submit a bug report.\n",
              stderr);
        mss_threading_holds = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Block records

// Index of the record for user, or where it would be inserted; found tells which.
static size_t Records_Search(const uint8_t* user, bool* found)
{
    // Records below low have smaller addresses, those from high on have equal or larger ones. With
    // users at 100, 200 and 300, a search for 200 sets high to 1, then low to 1, and finds index
    // 1; a search for 250 ends at 2, the place to insert.
    size_t low = 0, high = record_count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        // Compared as integers, because < between pointers into different heap blocks has no
        // guaranteed result.
        if ((uintptr_t)records[middle].user < (uintptr_t)user)
            low = middle + 1;
        else
            high = middle;
    }
    *found = low < record_count && records[low].user == user;
    return low;
}

static void Records_Insert(const MssBlockRecord& record)
{
    bool found;
    // An index rather than a pointer, so it stays valid when realloc moves the array below.
    const size_t at = Records_Search(record.user, &found);
    if (record_count >= record_capacity) {
        const size_t grown = record_capacity ? record_capacity * 2 : 64;
        MssBlockRecord* bigger = (MssBlockRecord*)realloc(records, grown * sizeof(MssBlockRecord));
        if (!bigger)
            Mss_InternalOutOfMemory();
        records = bigger;
        record_capacity = grown;
    }
    // Opens a gap at the insertion point: with three records and at 1, two move up. The ranges
    // overlap, which rules out memcpy.
    memmove(records + at + 1, records + at, (record_count - at) * sizeof(MssBlockRecord));
    records[at] = record;
    ++record_count;
}

// at must be the index of an existing record. Those behind it move down by one, so indexes found
// earlier are stale after this.
static void Records_Remove(size_t at)
{
    memmove(records + at, records + at + 1, (record_count - at - 1) * sizeof(MssBlockRecord));
    --record_count;
}

// Guard bytes on one side, and so the distance from the heap address to the user address. It has
// to give the same answer when a block is released as when it was allocated.
static size_t WatchSize()
{
    return Opt(WATCH_LIMITS) ? (size_t)Opt(WATCH_SIZE) : 0;
}

// free needs the address malloc returned, which lies one guard below the user address.
static uint8_t* HeapBlockOf(const MssBlockRecord& record)
{
    return record.user - WatchSize();
}

// A guard of size 0 counts as intact. The cast to a byte matches the one used when filling: a
// WatchValue of 0x1A8 writes and expects 0xA8.
static bool Guard_Intact(const uint8_t* guard)
{
    const uint8_t value = (uint8_t)Opt(WATCH_VALUE);
    for (size_t i = 0; i < WatchSize(); ++i)
        if (guard[i] != value)
            return false;
    return true;
}

// Checks one block's guards; true when both are intact.
static bool Guard_Check(const MssBlockRecord& record)
{
    // Without guards nothing is written to the special log either.
    if (!Opt(WATCH_LIMITS))
        return true;
    const bool prefix_ok = Guard_Intact(record.user - WatchSize());
    const bool suffix_ok = Guard_Intact(record.user + record.size);
    Special_Rawf("PREFIX: \"%s\" ", prefix_ok ? "Ok" : "Corrupt");
    Special_Rawf("SUFFIX: \"%s\" ", suffix_ok ? "Ok" : "Corrupt");
    Special_Rawf("CONSTANT=\"%s\"\n", "NA");
    // Damage is only reported here; callers decide about Mss_MaybeAbort after the report is
    // complete.
    if (!prefix_ok)
        Log_Entryf(ENTRY_WARNING, true,
                   "Access out of range; PREFIX of block at %p (%s) sized %lu bytes, allocated by "
                   "%s (line %lu of %s), has been corrupted.\n",
                   (void*)record.user, "no label", (unsigned long)record.size, record.function,
                   record.line, record.path);
    if (!suffix_ok)
        Log_Entryf(ENTRY_WARNING, true,
                   "Access out of range; SUFFIX of block at %p (%s) sized %lu bytes, allocated by "
                   "%s (line %lu of %s), has been corrupted.\n",
                   (void*)record.user, "no label", (unsigned long)record.size, record.function,
                   record.line, record.path);
    return prefix_ok && suffix_ok;
}

static void Check_AllBlocks(const char* header)
{
    Log_Rule();
    Log_Entry(ENTRY_MESSAGE, true, header);
    bool all_ok = true;
    // &= calls Guard_Check even after a failure, so one damaged block does not hide the next.
    for (size_t i = 0; i < record_count; ++i)
        all_ok &= Guard_Check(records[i]);
    if (all_ok)
        Log_Entry(ENTRY_LOG, true, "All blocks appear to be correct.\n");
    Log_Rule();
    if (!all_ok)
        Mss_MaybeAbort();
}

// ---------------------------------------------------------------------------------------------
// Entry points

static bool Mss_IsFatalWhenOutOfMemory(int method)
{
    return method == MSS_METHOD_NEW || method == MSS_METHOD_NEW_ARRAY ||
           method == MSS_METHOD_XMALLOC || method == MSS_METHOD_XREALLOC;
}

// Works for mss_allocate, which has opened the logs and replaced null texts. The layout is guard,
// user bytes, guard: 100 bytes with guards of 32 take 164, the caller gets offset 32, and the rear
// guard covers offsets 132 to 163. Null comes back for a simulated failure, a refused empty
// request, or exhausted memory where the method does not make that fatal.
static void* Mss_Allocate(size_t size, int method, const char* path, const char* function,
                          unsigned long line)
{
    const int slot = MethodSlot(method);
    const char* method_name = mss_method_name(method);
    ++counters.called[slot];

    // Rng_Next stands behind the test for a positive percentage, so with the default 0 the
    // generator is not touched. With 25, remainders 0 to 24 fail the call and 25 to 99 let it
    // pass.
    if ((method == MSS_METHOD_MALLOC || method == MSS_METHOD_CALLOC ||
         method == MSS_METHOD_STRDUP) &&
        Opt(FALSE_ALLOC_FAILS) > 0 && Rng_Next() % 100 < Opt(FALSE_ALLOC_FAILS)) {
        Log_CallWarning(false, "Call to `%s' failed, due to FalseAllocFailPercentage.\n",
                        method_name);
        return nullptr;
    }
    if (size == 0) {
        Log_CallWarning(true, "%s (line %lu of %s) tried to allocate a 0-length block.\n",
                        function, line, path);
        // With the option off, an empty request goes on and gets a block made of guards alone,
        // recorded like the others.
        if (Opt(ZERO_LEN_ALLOC_RETURN_NULL))
            return nullptr;
    }

    const size_t watch = WatchSize();
    uint8_t* heap = nullptr;
    // A size whose guards would not fit a size_t is out of memory, not a small block.
    // No heap can hold more than PTRDIFF_MAX bytes, so larger requests are not even tried.
    if (size <= (size_t)PTRDIFF_MAX - 2 * watch) {
        const size_t heap_size = size + 2 * watch;
        // heap_size is 0 for an empty request without guards. malloc(0) may return null, so one
        // byte is asked for, giving the block an address of its own for the records.
        heap = (uint8_t*)malloc(heap_size ? heap_size : 1);
    }
    if (!heap) {
        // The empty request was already warned about, and its failure does not end the process
        // even for the fatal methods.
        if (size == 0)
            return nullptr;
        Log_CallWarning(false, "Out of memory in call to %s in %s (line %lu of %s).\n",
                        method_name, function, line, path);
        if (Mss_IsFatalWhenOutOfMemory(method)) {
            fprintf(stderr, "Out of memory in `%s'\n", function);
            mss_exit_report();
            exit(1);
        }
        return nullptr;
    }
    const uint8_t guard = (uint8_t)Opt(WATCH_VALUE);
    memset(heap, guard, watch);
    memset(heap + watch + size, guard, watch);

    MssBlockRecord record = {};
    record.user = heap + watch;
    record.size = size;
    record.method = method;
    record.line = line;
    snprintf(record.function, sizeof record.function, "%s", function);
    snprintf(record.path, sizeof record.path, "%s", path);
    Records_Insert(record);
    ++counters.blocks;
    counters.bytes += size;
    if (counters.bytes > counters.max_bytes)
        counters.max_bytes = counters.bytes;
    ++counters.succeeded[slot];
    // The new block is already recorded and its guards written, so it takes part in this check.
    if (Opt(CHECK_ALL_ON_ALLOC))
        Check_AllBlocks("Check all blocks being performed upon allocation.\n");

    // The zeros calloc promises come ahead of the fill option. A strdup block is left as malloc
    // returned it.
    if (method == MSS_METHOD_CALLOC)
        memset(record.user, 0, size);
    else if (Opt(FILL_MEM_ON_ALLOC) && method != MSS_METHOD_STRDUP)
        memset(record.user, (uint8_t)Opt(FILL_MEM_ON_ALLOC_VALUE), size);

    Log_Entryf(ENTRY_LOG, false, "%s (line %lu of %s) allocated %lu bytes at %p using `%s'.\n",
               function, line, path, (unsigned long)size, (void*)record.user, method_name);
    return record.user;
}

// Puts the nesting and threading counts around Mss_Allocate. The block must come back through
// mss_deallocate: with guards in use its address is not the one malloc returned, so plain free
// cannot take it.
void* mss_allocate(size_t size, MssMethod method, const char* path, const char* function,
                   unsigned long line)
{
    check_if_initialized();
    mss_hold_threading();
    void* block = Mss_Allocate(size, method, Text(path), Text(function), line);
    mss_enable_threading();
    deinitialize_if_restarted();
    return block;
}

// Looks the block up by address, compares the releasing method with the recorded one, overwrites
// the contents, checks the guards, then frees the block and drops its record. A mismatched method
// is warned about but does not stop the release, since the memory came from malloc either way.
static void Mss_Deallocate(void* block, int method, const char* path, const char* function,
                           unsigned long line)
{
    const int slot = MethodSlot(method);
    const char* method_name = mss_method_name(method);
    ++counters.called[slot];

    const bool null_needs_flag = method == MSS_METHOD_DELETE ||
                                 method == MSS_METHOD_DELETE_ARRAY || method == MSS_METHOD_XFREE;
    if (!block && (!null_needs_flag || Opt(WARN_ON_ALL_NULL_DEALLOCS))) {
        Log_CallWarning(true, "%s (line %lu of %s) tried to deallocate NULL pointer using `%s'.\n",
                        function, line, path, method_name);
        return;
    }
    bool found = false;
    const size_t at = block ? Records_Search((const uint8_t*)block, &found) : 0;
    // Without a record the size and guards are unknown, so the address, for example from a second
    // release, is not handed to free. The call counts as made but not as succeeded.
    if (!found) {
        Log_CallWarning(true,
                        "%s (line %lu of %s) tried to deallocate a block at %p using `%s' that "
                        "wasn't allocated.\n",
                        function, line, path, block, method_name);
        return;
    }
    // A copy, so it stays usable whatever happens to the array. The index at stays valid too,
    // because no record is added or removed before Records_Remove.
    MssBlockRecord record = records[at];

    // A new[] block released by `delete' or a malloc block released by `delete[]' is caught here;
    // a new block released by `free' falls to mismatch_free.
    const bool mismatch_new = (method == MSS_METHOD_DELETE && record.method != MSS_METHOD_NEW) ||
                              (method == MSS_METHOD_DELETE_ARRAY &&
                               record.method != MSS_METHOD_NEW_ARRAY);
    const bool mismatch_free = (method == MSS_METHOD_FREE || method == MSS_METHOD_XFREE ||
                                method == MSS_METHOD_CFREE) &&
                               !IsMallocFamily(record.method);
    if (mismatch_new) {
        Log_CallWarning(true,
                        "%s (line %lu of %s) deallocated a block sized %lu bytes at %p (%s), using "
                        "`%s' previously allocated by `%s' in %s (line %lu of %s). (Should be "
                        "deallocated using %s).\n",
                        function, line, path, (unsigned long)record.size, block, "no label",
                        method_name, mss_method_name(record.method), record.function, record.line,
                        record.path, ShouldBeReleasedBy(record.method));
    } else if (mismatch_free) {
        Log_CallWarning(true,
                        "%s (line %lu of %s) deallocated a block sized %lu bytes at %p (%s) using "
                        "`%s', previously allocated by `%s' in %s (line %lu of %s). (Should be "
                        "deallocated using %s).\n",
                        function, line, path, (unsigned long)record.size, block, "no label",
                        method_name, mss_method_name(record.method), record.function, record.line,
                        record.path, ShouldBeReleasedBy(record.method));
    } else {
        Log_Entryf(ENTRY_LOG, false,
                   "%s (line %lu of %s) deallocated a block sized %lu bytes at %p (%s) using `%s' "
                   "previously allocated by `%s' in %s (line %lu of %s).\n",
                   function, line, path, (unsigned long)record.size, block, "no label",
                   method_name, mss_method_name(record.method), record.function, record.line,
                   record.path);
    }

    // Covers record.size bytes and no more, so the guards reach the check below as the program
    // left them.
    if (Opt(FILL_MEM_ON_DEALLOC))
        memset(record.user, (uint8_t)Opt(FILL_MEM_ON_DEALLOC_VALUE), record.size);

    // Taken off the totals before the guard checks, so an abort there reports usage without this
    // block.
    --counters.blocks;
    counters.bytes -= record.size;
    ++counters.succeeded[slot];
    // Takes precedence over CheckOnDealloc. The block still has its record, so its own guards are
    // checked along with the rest.
    if (Opt(CHECK_ALL_ON_ALLOC)) {
        Check_AllBlocks("Check all blocks being performed upon deallocation.\n");
    } else if (Opt(CHECK_ON_DEALLOC)) {
        // The report is written even without ShowLogs: a damaged guard is always news.
        const bool prefix_ok = !Opt(WATCH_LIMITS) || Guard_Intact(record.user - WatchSize());
        const bool suffix_ok = !Opt(WATCH_LIMITS) || Guard_Intact(record.user + record.size);
        // Guard_Check runs only on damage, which keeps rule lines and special log entries out of
        // ordinary releases.
        if (!prefix_ok || !suffix_ok) {
            Log_Rule();
            Guard_Check(record);
            Log_Rule();
        }
        if (!prefix_ok || !suffix_ok) {
            // Released before a possible abort, so the heap stays consistent.
            free(HeapBlockOf(record));
            Records_Remove(at);
            Mss_MaybeAbort();
            return;
        }
    }
    free(HeapBlockOf(record));
    Records_Remove(at);
}

void mss_deallocate(void* block, MssMethod method, const char* path, const char* function,
                    unsigned long line)
{
    check_if_initialized();
    mss_hold_threading();
    Mss_Deallocate(block, method, Text(path), Text(function), line);
    mss_enable_threading();
    deinitialize_if_restarted();
}

// Returns to the state before the first call. Remaining blocks are freed, so pointers handed out
// earlier become invalid; the next call starts up anew, reads the options again and empties the
// log files.
void mss_restart()
{
    if (mss_started && (!mss_exit_report_done || mss_reopened))
        mss_exit_report();
    mss_close_logs();
    // The blocks were laid out with the guard size of this run; release them with it.
    for (size_t i = 0; i < record_count; ++i)
        free(HeapBlockOf(records[i]));
    free(records);
    records = nullptr;
    record_count = record_capacity = 0;
    counters = MssCounters{};
    mss_started = false;
    mss_exit_report_done = false;
    mss_reopened = false;
    mss_nesting = 0;
    mss_threading_holds = 0;
    note_count = 0;
    // Must follow the freeing above, as HeapBlockOf depends on the guard size: blocks laid out
    // with 16 would be freed at the wrong address under the default of 32.
    Options_SetDefaults();
}
