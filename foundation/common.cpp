// Common utilities: lists, string primitives, number parsing, byte order, the token parser,
// the command-line store, path helpers, temporary formatting and the common start-up.
#include "foundation/common.h"

#include <bit>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"

// ---------------------------------------------------------------------------------------
// Lists

void COM_ListInit(ListLink* link)
{
    link->prev = link;
    link->next = link;
}

void COM_ListRemove(ListLink* link)
{
    // Nothing but the two neighbours is written. On a link that points to itself both writes store
    // what is already there, so removing it changes nothing. Removing a link twice writes through
    // its stale pointers, so call COM_ListInit or insert it again first.
    link->next->prev = link->prev;
    link->prev->next = link->next;
}

void COM_ListInsertBefore(ListLink* link, ListLink* before)
{
    // Both fields of link are taken from before's old state first, because the last write goes
    // through link->next and replaces before->prev. With an empty head, before->prev is the head
    // itself, so link becomes its next and its prev.
    link->next = before;
    link->prev = before->prev;
    link->prev->next = link;
    link->next->prev = link;
}

// ---------------------------------------------------------------------------------------
// Memory and strings

void COM_FillBytes(void* dest, int fill, int count)
{
    // The cast to size_t would turn a negative count into a huge one, so counts of zero and below
    // write nothing.
    if (count > 0)
        std::memset(dest, fill, static_cast<size_t>(count));
}

void COM_CopyBytes(void* dest, const void* src, int count)
{
    // memmove: callers shift data inside one buffer.
    if (count > 0)
        std::memmove(dest, src, static_cast<size_t>(count));
}

// There is no bound here: dest must have room for the text and its terminator. The loop ends after
// the zero has been copied, which is why its body is empty.
void COM_CopyString(char* dest, const char* src)
{
    while ((*dest++ = *src++) != 0) {
    }
}

void COM_CopyStringMax(char* dest, const char* src, int count)
{
    int i = 0;
    for (; i < count && src[i]; ++i)
        dest[i] = src[i];
    if (i < count)
        dest[i] = 0;
}

int COM_CopyStringCut(char* dest, int size, const char* text)
{
    if (size <= 0)
        return 0;
    // strnlen looks at no more than size bytes, so a result equal to size means the text did not
    // fit. With size 4, "abc" gives length 3, kept 3 and returns 1; "abcd" gives length 4, kept 3
    // and returns 0.
    const size_t length = strnlen(text, size_t(size));
    const size_t kept = length < size_t(size) ? length : size_t(size) - 1;
    memmove(dest, text, kept);
    dest[kept] = 0;
    return kept == length;
}

int COM_StringLength(const char* text)
{
    return static_cast<int>(std::strlen(text));
}

const char* COM_FindLastChar(const char* text, int c)
{
    const char* last = nullptr;
    // The loop stops before the terminator, so a search for character 0 gives null, unlike
    // strrchr.
    for (; *text; ++text)
        if (*text == static_cast<char>(c))
            last = text;
    return last;
}

void COM_AppendString(char* dest, const char* src)
{
    COM_CopyString(dest + std::strlen(dest), src);
}

int COM_CompareStrings(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0 ? 0 : -1;
}

int COM_CompareStringsMax(const char* a, const char* b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return -1;
        // Both characters are equal at this point, so a zero in a is also the end of b. A count of
        // 0 or below compares nothing and reports equal.
        if (!a[i])
            return 0;
    }
    return 0;
}

static int FoldLetter(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int COM_CompareNoCaseMax(const char* a, const char* b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (FoldLetter(a[i]) != FoldLetter(b[i]))
            return -1;
        // Folding maps nothing but zero to zero, so b ends here as well and neither text is read
        // past its terminator.
        if (!a[i])
            return 0;
    }
    return 0;
}

int COM_CompareNoCase(const char* a, const char* b)
{
    // Texts that agree, letter case aside, over their first 99999 characters count as equal.
    return COM_CompareNoCaseMax(a, b, 99999);
}

// ---------------------------------------------------------------------------------------
// Numbers

static int HexDigitValue(char c)
{
    // The terminator gives -1 like any other character that is no hex digit, so the digit loops of
    // both parsers stop at the end of the text without a test of their own.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int COM_ParseInt(const char* text)
{
    // The magnitude is kept no larger than 2^31 so that -2147483648 still reads exactly and
    // a longer run of digits saturates instead of overflowing.
    constexpr long long MAGNITUDE_LIMIT = 2147483648LL;
    const char* p = text;
    int sign = 1;
    // Minus is the one sign accepted: "+5" stops at the '+' and reads 0. The sign also applies to
    // the hexadecimal and character forms, so "-0x10" reads -16.
    if (*p == '-') {
        sign = -1;
        ++p;
    }

    long long value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; HexDigitValue(*p) >= 0; ++p) {
            // The clamp runs after every digit, so value is at most 2^31 before this step and the
            // product stays far inside a long long.
            value = value * 16 + HexDigitValue(*p);
            if (value > MAGNITUDE_LIMIT)
                value = MAGNITUDE_LIMIT;
        }
    } else if (p[0] == '\'') {
        // "'A" reads 65. A quote at the end of the text reads its terminator and gives 0; bytes of
        // 128 and above come out negative.
        value = static_cast<signed char>(p[1]);
    } else {
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > MAGNITUDE_LIMIT)
                value = MAGNITUDE_LIMIT;
        }
    }

    // The sign is applied in 64 bits and narrowed last: "-2147483648" keeps its magnitude of 2^31
    // and fits exactly, while "2147483648" is one too large and becomes INT_MAX.
    const long long result = sign * value;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < INT_MIN)
        return INT_MIN;
    return static_cast<int>(result);
}

double COM_ParseFloat(const char* text)
{
    const char* p = text;
    // The terminator is also below '!', so it needs its own test or the loop would run off the
    // text. Bytes of 128 and above are negative here and are skipped like blanks.
    while (*p && static_cast<signed char>(*p) < '!')
        ++p;

    double sign = 1.0;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    }

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        double value = 0.0;
        for (p += 2; HexDigitValue(*p) >= 0; ++p)
            value = value * 16.0 + HexDigitValue(*p);
        return sign * value;
    }
    if (p[0] == '\'')
        return sign * static_cast<signed char>(p[1]);

    // Every digit counts toward the value; only the digits after the last '.' are
    // fractional (so "1.2.3" reads 12.3).
    double value = 0.0;
    long digits = 0;
    // -1 means that no point was seen. For "1.2.3" value reaches 123 and the last point is
    // recorded after 2 digits, so one division by ten gives 12.3. For "-.5" the point is recorded
    // at 0 digits and the result is -0.5. An exponent is not read: "1e3" gives 1.
    long digits_before_point = -1;
    for (;; ++p) {
        if (*p == '.') {
            digits_before_point = digits;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        value = value * 10.0 + (*p - '0');
        ++digits;
    }
    if (digits_before_point >= 0)
        for (long i = digits_before_point; i < digits; ++i)
            value /= 10.0;
    return sign * value;
}

// ---------------------------------------------------------------------------------------
// Byte order

int16_t COM_SwapShort(int16_t value)
{
    // Working on the unsigned value keeps copies of the sign bit out of the right shift, and the
    // inner cast drops what the left shift pushes above 16 bits: 0x1234 becomes 0x3412.
    const uint16_t u = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

int32_t COM_SwapLong(int32_t value)
{
    // The outer bytes need no mask because the shifts push everything else out; the two middle
    // bytes are masked after moving. 0x11223344 becomes 0x44332211.
    const uint32_t u = static_cast<uint32_t>(value);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

float COM_SwapFloat(float value)
{
    int32_t bits;
    // memcpy moves the bit pattern without converting the number, and avoids reading a float
    // through an integer pointer, which the language does not allow.
    std::memcpy(&bits, &value, sizeof bits);
    bits = COM_SwapLong(bits);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// These identity functions let callers go through the pointers below without asking which host
// they run on.
int16_t COM_KeepShort(int16_t value) { return value; }
int32_t COM_KeepLong(int32_t value) { return value; }
float COM_KeepFloat(float value) { return value; }

// Chosen at compile time as well, so that readers used before COM_Startup (tests, early
// loaders) already convert correctly.
static constexpr bool HOST_IS_BIG_ENDIAN = std::endian::native == std::endian::big;

// Swapping is its own inverse, so the same pointers also turn a host value into the named order
// when data is written.
int16_t (*COM_ShortFromBE)(int16_t) = HOST_IS_BIG_ENDIAN ? COM_KeepShort : COM_SwapShort;
int16_t (*COM_ShortFromLE)(int16_t) = HOST_IS_BIG_ENDIAN ? COM_SwapShort : COM_KeepShort;
int32_t (*COM_LongFromBE)(int32_t) = HOST_IS_BIG_ENDIAN ? COM_KeepLong : COM_SwapLong;
int32_t (*COM_LongFromLE)(int32_t) = HOST_IS_BIG_ENDIAN ? COM_SwapLong : COM_KeepLong;
float (*COM_FloatFromBE)(float) = HOST_IS_BIG_ENDIAN ? COM_KeepFloat : COM_SwapFloat;
float (*COM_FloatFromLE)(float) = HOST_IS_BIG_ENDIAN ? COM_SwapFloat : COM_KeepFloat;
int com_host_big_endian = HOST_IS_BIG_ENDIAN;

static void COM_ChooseByteOrder()
{
    // The value 1 has its low byte first in memory on a little-endian host, so a first byte of 0
    // means big-endian.
    const uint16_t one = 1;
    uint8_t first_byte;
    std::memcpy(&first_byte, &one, 1);
    const bool big = first_byte == 0;
    com_host_big_endian = big;
    COM_ShortFromBE = big ? COM_KeepShort : COM_SwapShort;
    COM_ShortFromLE = big ? COM_SwapShort : COM_KeepShort;
    COM_LongFromBE = big ? COM_KeepLong : COM_SwapLong;
    COM_LongFromLE = big ? COM_SwapLong : COM_KeepLong;
    COM_FloatFromBE = big ? COM_KeepFloat : COM_SwapFloat;
    COM_FloatFromLE = big ? COM_SwapFloat : COM_KeepFloat;
}

// ---------------------------------------------------------------------------------------
// Token parser

char com_token_text[COM_TOKEN_SIZE];

// The terminator counts as a blank too. A loop that skips blanks must therefore test for zero
// itself, while a loop that reads a token stops there without a test.
static bool IsTokenBlank(char c)
{
    // Read as a signed byte: bytes of 128 and above count as blanks too.
    return static_cast<signed char>(c) < '!';
}

static bool IsSingleCharToken(char c)
{
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

// Callers walk a text by passing the returned position back in; null is accepted, so a finished
// walk can be continued harmlessly. Each call overwrites com_token_text. An empty quoted token
// also leaves "" there, so the end must be told by the null result and not by an empty text.
// "wait(5) // x" gives wait, (, 5, ) and then null.
const char* COM_NextToken(const char* text)
{
    com_token_text[0] = 0;
    if (!text)
        return nullptr;

    const char* p = text;
    for (;;) {
        while (IsTokenBlank(*p)) {
            if (*p == 0)
                return nullptr;
            ++p;
        }
        // Comments are recognised just where a token could start: "a//b" is one token. After a
        // comment the outer loop skips blanks again, since another comment may follow.
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                ++p;
            continue;
        }
        break;
    }

    // A token longer than the buffer is consumed whole but kept only up to its first 1023
    // characters, so its tail never turns into a token of its own.
    int length = 0;
    auto keep = [&length](char c) {
        if (length < COM_TOKEN_SIZE - 1)
            com_token_text[length++] = c;
    };

    if (*p == '"') {
        ++p;
        // Inside quotes blanks, line feeds, "//" and the single-character tokens are ordinary
        // text.
        while (*p && *p != '"')
            keep(*p++);
        com_token_text[length] = 0;
        // An unclosed quote ends at the terminator: the next call returns null.
        return *p == '"' ? p + 1 : p;
    }

    if (IsSingleCharToken(*p)) {
        com_token_text[0] = *p;
        com_token_text[1] = 0;
        return p + 1;
    }

    // The first character is known to be neither blank nor a single-character token, so at least
    // one is consumed and the caller's walk advances. A '"' inside a word does not end it.
    while (!IsTokenBlank(*p) && !IsSingleCharToken(*p))
        keep(*p++);
    com_token_text[length] = 0;
    return p;
}

// ---------------------------------------------------------------------------------------
// Command-line store

int args_count;
// The " " in slot 0 makes the rule about args_values[args_count] hold before Args_Init has run,
// while the count is still 0.
const char* args_values[ARGS_MAX_VALUES] = {" "};
char args_text[ARGS_TEXT_SIZE];
int com_standard_game = 1;
int com_skarn_mode;
int com_vexmoor_mode;

// -safe turns off video extras, networking, sound, CD audio, joystick and mouse.
static const char* const safe_mode_switches[ARGS_SAFE_SWITCHES] = {
    "-stdvid", "-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-dibonly",
};

void Args_Init(int count, const char* const* values)
{
    // The limit leaves room for what is added below: 50 arguments and 7 switches fill slots 0 to
    // 56, and the closing " " takes slot 57, the last one.
    const int kept = count < 0 ? 0 : (count > ARGS_MAX_KEPT ? ARGS_MAX_KEPT : count);

    // The joined text is built from the given arguments alone, so switches added for -safe do not
    // show up in it. Null arguments count as empty. One byte stays reserved for the terminator
    // when the text is cut.
    int text_length = 0;
    for (int i = 0; i < kept; ++i) {
        const char* arg = values[i] ? values[i] : "";
        for (const char* c = arg; *c && text_length < ARGS_TEXT_SIZE - 1; ++c)
            args_text[text_length++] = *c;
        if (text_length < ARGS_TEXT_SIZE - 1)
            args_text[text_length++] = ' ';
    }
    args_text[text_length] = 0;

    bool safe = false;
    args_count = 0;
    for (int i = 0; i < kept; ++i) {
        const char* arg = values[i] ? values[i] : "";
        args_values[args_count++] = arg;
        if (std::strcmp(arg, "-safe") == 0)
            safe = true;
    }
    // The switches are added after the loop, so several -safe arguments still add them once and
    // cannot overflow the array.
    if (safe)
        for (const char* sw : safe_mode_switches)
            args_values[args_count++] = sw;
    args_values[args_count] = " ";

    // The modes are reset first so that a second call does not inherit them. The searches below
    // read args_values and args_count, so they must come after both are complete.
    com_standard_game = 1;
    com_skarn_mode = 0;
    com_vexmoor_mode = 0;
    if (Args_Find("-skarn")) {
        com_skarn_mode = 1;
        com_standard_game = 0;
    }
    if (Args_Find("-vexmoor")) {
        com_vexmoor_mode = 1;
        com_standard_game = 0;
    }
}

void Args_Shutdown()
{
    // With the count at 0 searches stop before any old pointer, and the " " in slot 0 keeps the
    // closing entry in place.
    args_count = 0;
    args_values[0] = " ";
    args_text[0] = 0;
    com_standard_game = 1;
    com_skarn_mode = 0;
    com_vexmoor_mode = 0;
}

int Args_Find(const char* text)
{
    return Args_FindFrom(text, 1);
}

// To visit a repeated switch, pass the last index found plus one until the result is 0.
int Args_FindFrom(const char* text, int first_index)
{
    // Index 0 is the program name and 0 means "absent": the search never starts below 1.
    for (int i = first_index < 1 ? 1 : first_index; i < args_count; ++i)
        if (std::strcmp(args_values[i], text) == 0)
            return i;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Paths

// Copies at most length characters of src into out (out_size bytes), always terminated.
static void CopyCut(char* out, int out_size, const char* src, size_t length)
{
    if (out_size <= 0)
        return;
    // length must not exceed the readable characters of src. The move tolerates overlap, so a path
    // may be shortened within its own buffer.
    if (length > static_cast<size_t>(out_size - 1))
        length = static_cast<size_t>(out_size - 1);
    std::memmove(out, src, length);
    out[length] = 0;
}

const char* COM_PathFileName(const char* path)
{
    // A path without a separator is returned whole, and one that ends in a separator gives "". The
    // result points into path and lives as long as it does.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

void COM_CopyWithoutExtension(const char* in, char* out, int out_size)
{
    // Without a '.' strcspn gives the whole length and everything is copied; "a.b.c" gives "a".
    CopyCut(out, out_size, in, std::strcspn(in, "."));
}

constexpr int COM_EXTENSION_SIZE = 8;

const char* COM_GetExtension(const char* path)
{
    // All calls share this buffer, so a result must be used or copied before the next call.
    // "x.tar.gz" gives "tar.gz".
    static char extension[COM_EXTENSION_SIZE];
    const char* dot = std::strchr(path, '.');
    if (!dot) {
        extension[0] = 0;
        return extension;
    }
    CopyCut(extension, COM_EXTENSION_SIZE, dot + 1, std::strlen(dot + 1));
    return extension;
}

void COM_BaseName(const char* path, char* out, int out_size)
{
    // In "maps/e1.bsp" start moves behind the '/' and the two characters up to the '.' are copied:
    // "e1". In "maps/.bsp" the '.' sits at start, so the name is empty and the placeholder is
    // used. A '\' is not a separator here.
    const char* dot = COM_FindLastChar(path, '.');
    const char* start = path;
    if (dot)
        for (const char* p = path; p < dot; ++p)
            if (*p == '/')
                start = p + 1;
    if (!dot || dot == start) {
        CopyCut(out, out_size, "?model?", 7);
        return;
    }
    CopyCut(out, out_size, start, static_cast<size_t>(dot - start));
}

void COM_EnsureExtension(char* path, int path_size, const char* extension)
{
    const size_t length = std::strlen(path);
    // The scan runs backwards and a separator ends it, so a '.' in a directory name does not
    // count: "a.b/c" still gets the extension, "a/b.c" does not.
    for (size_t i = length; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\')
            break;
        if (c == '.')
            return;
    }
    // Equality is refused too, because the terminator needs a byte: "abc" with ".cfg" needs a
    // path_size of at least 8.
    if (path_size <= 0 || length + std::strlen(extension) >= static_cast<size_t>(path_size))
        return;
    std::strcpy(path + length, extension);
}

// ---------------------------------------------------------------------------------------
// Temporary formatting

char* COM_TempFormat(const char* fmt, ...)
{
    static char buffers[COM_TEMP_BUFFERS][COM_TEMP_SIZE];
    static int next_buffer;
    char* out = buffers[next_buffer];
    // The index wraps from 7 to 0, so up to eight results can be used together, for instance as
    // arguments of one print call.
    next_buffer = (next_buffer + 1) % COM_TEMP_BUFFERS;

    va_list args;
    va_start(args, fmt);
    std::vsnprintf(out, COM_TEMP_SIZE, fmt, args);
    va_end(args);
    return out;
}

// ---------------------------------------------------------------------------------------
// Start-up

// The command line, announced to clients like every server cvar.
static ConsoleVar cmdline = {"cmdline", "0", CVAR_FLAG_SERVER};

void COM_Startup()
{
    // Byte order comes first so that whatever the search path loads is converted correctly.
    // Args_Init must have run before this function, because args_text is copied into the cvar at
    // the end.
    COM_ChooseByteOrder();
    Cvar_RegisterVariable(&cmdline);
    Cmd_AddCommand("path", COM_PathList_f);
    // Before the search path: every directory added sets it.
    Cvar_RegisterVariable(&gamedir);
    COM_SetupSearchPath();
    Cvar_Set("cmdline", args_text);
}

void COM_PathList_f()
{
    Console_Printf("Current search path:\n");
    // Entries are printed in list order. One with a pack shows the pack's name and file count; one
    // without shows its own filename.
    for (const SearchPath* s = com_searchpaths; s; s = s->next) {
        if (s->pack)
            Console_Printf("%s (%i files)\n", s->pack->filename, s->pack->numfiles);
        else
            Console_Printf("%s\n", s->filename);
    }
}
