// Common utilities: number parsing, the token parser, the command-line store with -safe,
// path helpers, string primitives, lists, byte order and temporary formatting.
#include "foundation/common.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Feeds literal inputs to the shared utilities and compares what comes back, using a table and a
// loop where many inputs go through the same calls. AllTokens serves the token tests: it follows
// COM_NextToken from one returned position to the next until null, and copies com_token_text each
// time because that global holds only the latest token. The argument tests read globals that
// Args_Init fills, so they call it first and depend on no earlier test.
std::vector<std::string> AllTokens(const char* text)
{
    std::vector<std::string> tokens;
    for (const char* p = COM_NextToken(text); p; p = COM_NextToken(p))
        tokens.push_back(com_token_text);
    return tokens;
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(CommonNumbers, ParseInt)
{
    // A leading blank is not skipped here, so " 5" gives 0, while COM_ParseFloat skips it. Byte
    // 0xE9 is 233 unsigned, hence 233 - 256 = -23. Parsing stops at the first character that is
    // not a digit, so "12abc" gives 12.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"0x1F", 31}, {"-0x10", -16}, {"'A", 65}, {"12abc", 12}, {" 5", 0}, {"", 0}, {"-", 0},
        {"-12", -12}, {"0XfF", 255}, {"'\xe9", -23},  // the character's code as a signed byte
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        // Too many digits saturate instead of overflowing.
        {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
        {"0xFFFFFFFFFFFF", INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(COM_ParseInt(c.text), c.value);
    }
}

TEST(CommonNumbers, ParseFloat)
{
    // A second point does not end the number: "1.2.3" gathers the digits 123 and counts decimals
    // from the last point only, giving 123 / 10 = 12.3.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {" -1.5", -1.5}, {"1.2.3", 12.3}, {"0x10", 16}, {"'A", 65}, {"abc", 0}, {"", 0},
        {"\x80\x90 7", 7},  // bytes of 128 and above are skipped like blanks
        {".5", 0.5}, {"3.", 3}, {"-0.25xyz", -0.25}, {"\t\n42", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // This comparison allows a few units of rounding in the last place, so a result reached by
        // scaling digits need not match the literal bit for bit.
        EXPECT_DOUBLE_EQ(COM_ParseFloat(c.text), c.value);
    }
}

TEST(CommonTokens, TokenTable)
{
    // Braces, parentheses, ':' and the single quote are tokens of their own even without blanks
    // around them. A double quote opens a string only at the start of a token, and a single '/'
    // does not start a comment. An empty quoted string still counts as a token, so the end of the
    // text shows in the returned pointer, not in an empty com_token_text.
    const struct {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"bind x \"+jump\" // a comment\nnext", {"bind", "x", "+jump", "next"}},
        {"a{b", {"a", "{", "b"}},
        {"say:hello", {"say", ":", "hello"}},
        {"ab\"cd", {"ab\"cd"}},  // a quote inside a word stays part of it
        {"f(x)'y", {"f", "(", "x", ")", "'", "y"}},
        {"\"two\nlines\" z", {"two\nlines", "z"}},
        {"\"\" z", {"", "z"}},
        {"\"unclosed rest", {"unclosed rest"}},
        {"x // trailing comment", {"x"}},
        {"//only a comment", {}},
        {"", {}},
        {"   \t\r\n ", {}},
        {"a\x80" "b\xff" "c", {"a", "b", "c"}},  // high bytes separate like blanks
        {"a/b/c", {"a/b/c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllTokens(c.text), c.tokens);
    }
    // Null in gives null out, so a caller may pass on the result of the last call without checking
    // it.
    EXPECT_EQ(COM_NextToken(nullptr), nullptr);
}

TEST(CommonTokens, LongTokensAreCutAndTheirTailIsDropped)
{
    // Quoted and bare words are both tried, since each ends by a different rule.
    for (const bool quoted : {false, true}) {
        SCOPED_TRACE(quoted);
        std::string word(3000, 'w');
        if (quoted)
            word = "\"" + word + "\"";
        const std::string text = word + " next";
        const Tokens tokens = AllTokens(text.c_str());
        // Exactly two tokens means the cut-off part did not come back as a token of its own. The
        // assertion also stops the test before the indexing below could go out of range.
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[0], std::string(COM_TOKEN_SIZE - 1, 'w'));
        EXPECT_EQ(tokens[1], "next");
    }
}

TEST(CommonArgs, SafeAppendsSevenSwitchesInOrder)
{
    // Four arguments go in and seven are appended at indexes 4 to 10, so the count becomes 11 and
    // "-nosound" lands at index 6.
    const char* argv[] = {"", "-safe", "-game", "mine"};
    Args_Init(4, argv);
    const std::vector<std::string> expected = {"", "-safe", "-game", "mine", "-stdvid", "-nolan",
                                               "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-dibonly"};
    ASSERT_EQ(args_count, static_cast<int>(expected.size()));
    for (int i = 0; i < args_count; ++i)
        EXPECT_EQ(args_values[i], expected[i]);
    // The slot after the last argument holds a single blank, not a null pointer.
    EXPECT_STREQ(args_values[args_count], " ");
    // The result is an index, and 0 doubles as "not found" because index 0 belongs to the program
    // name.
    EXPECT_EQ(Args_Find("-nosound"), 6);
    EXPECT_EQ(Args_Find("-game"), 2);
    EXPECT_EQ(Args_Find("-GAME"), 0);  // switches match exactly
    EXPECT_EQ(Args_Find(""), 0);       // the program name is never found
    // The search begins at index 3, past the "-game" at index 2.
    EXPECT_EQ(Args_FindFrom("-game", 3), 0);
    // The joined text holds only what was passed in, not the switches "-safe" added. Each argument
    // is followed by a blank, so the empty program name leaves the leading one.
    EXPECT_STREQ(args_text, " -safe -game mine ");
    EXPECT_EQ(com_standard_game, 1);
}

TEST(CommonArgs, KeepsFiftyArgumentsAndCutsTheJoinedText)
{
    std::vector<std::string> storage;
    storage.push_back("");
    for (int i = 1; i < 60; ++i)
        storage.push_back("-arg" + std::to_string(i) + std::string(30, 'x'));
    storage[55] = "-safe";  // beyond the fifty kept: not seen
    std::vector<const char*> argv;
    // The pointers are collected after the last change to storage, since growing the list or
    // replacing a text could invalidate them.
    for (const std::string& s : storage)
        argv.push_back(s.c_str());
    Args_Init(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(args_count, ARGS_MAX_KEPT);
    EXPECT_STREQ(args_values[ARGS_MAX_KEPT], " ");
    // "-nolan" is one of the switches "-safe" appends, so its absence shows that the "-safe" at
    // index 55 had no effect.
    EXPECT_EQ(Args_Find("-nolan"), 0);
    EXPECT_EQ(std::strlen(args_text), static_cast<size_t>(ARGS_TEXT_SIZE - 1));
}

TEST(CommonArgs, ExpansionSwitchesSetTheirModes)
{
    const char* argv[] = {"", "-vexmoor"};
    Args_Init(2, argv);
    EXPECT_EQ(com_standard_game, 0);
    EXPECT_EQ(com_vexmoor_mode, 1);
    EXPECT_EQ(com_skarn_mode, 0);
    // A second Args_Init must reset the mode flags, or the expansion chosen above would carry over
    // into this one.
    const char* plain[] = {""};
    Args_Init(1, plain);
    EXPECT_EQ(com_standard_game, 1);
    EXPECT_EQ(com_vexmoor_mode, 0);
}

TEST(CommonPaths, ExtensionBaseNameAndFileName)
{
    // The extension runs from the first dot but the base name ends at the last, so "a.b.c" gives
    // "b.c" and "a.b". Extensions are cut to seven characters. "?model?" stands in when there is
    // no dot or nothing before it, and a backslash does not separate folders.
    const struct {
        const char* path;
        const char* extension;
        const char* base;
        const char* file;
    } cases[] = {
        {"maps/e1m1.bsp", "bsp", "e1m1", "e1m1.bsp"},
        {"a.b.c", "b.c", "a.b", "a.b.c"},
        {"progs/player.mdl", "mdl", "player", "player.mdl"},
        {"maps/x", "", "?model?", "x"},
        {"sound/.wav", "wav", "?model?", ".wav"},
        {"x.abcdefghij", "abcdefg", "x", "x.abcdefghij"},
        {"dir\\win.txt", "txt", "dir\\win", "win.txt"},
        {"", "", "?model?", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(COM_GetExtension(c.path), c.extension);
        char base[64];
        COM_BaseName(c.path, base, sizeof base);
        EXPECT_STREQ(base, c.base);
        EXPECT_STREQ(COM_PathFileName(c.path), c.file);
    }
}

TEST(CommonPaths, OutputsStayInsideTheirBuffers)
{
    char small[5];
    std::memset(small, 'Z', sizeof small);
    // The function is told 4 of the 5 bytes: "lon" and its terminator fill them, and the fifth
    // byte shows any write past the limit.
    COM_BaseName("progs/longname.mdl", small, 4);
    EXPECT_STREQ(small, "lon");
    EXPECT_EQ(small[4], 'Z');

    COM_CopyWithoutExtension("maps/start.bsp", small, 4);
    EXPECT_STREQ(small, "map");
    char full[32];
    COM_CopyWithoutExtension("maps/start.bsp", full, sizeof full);
    EXPECT_STREQ(full, "maps/start");
}

TEST(CommonPaths, EnsureExtension)
{
    // "demo1" with ".dem" needs 5 + 4 + 1 = 10 bytes, so size 10 takes the extension and size 9
    // leaves the path whole rather than adding part of it.
    const struct {
        const char* path;
        int size;
        const char* result;
    } cases[] = {
        {"demo1", 32, "demo1.dem"},
        {"demo1.dem", 32, "demo1.dem"},
        {"my.dir/demo1", 32, "my.dir/demo1.dem"},  // only the last component counts
        {"demo1", 9, "demo1"},                       // no room: left as it was
        {"demo1", 10, "demo1.dem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        char path[32];
        // The path is edited in place, so the literal is first copied into a writable array.
        std::strcpy(path, c.path);
        COM_EnsureExtension(path, c.size, ".dem");
        EXPECT_STREQ(path, c.result);
    }
}

TEST(CommonStrings, CopyStringMaxWritesNoTerminatorWhenFull)
{
    char dest[12];
    std::memset(dest, 'Z', sizeof dest);
    COM_CopyStringMax(dest, "0123456789", 8);
    // The string is built with an explicit length because dest holds no terminator at this point.
    EXPECT_EQ(std::string(dest, 9), "01234567Z");
    COM_CopyStringMax(dest, "ab", 8);
    EXPECT_STREQ(dest, "ab");
    // The '3' is left from the first copy: unlike strncpy, a short text does not fill the rest of
    // the count with zeros.
    EXPECT_EQ(dest[3], '3');  // nothing after the terminator is touched
}

TEST(CommonStrings, CopyStringCutAlwaysTerminatesInsideTheField)
{
    const struct {
        const char* text;
        int size;
        const char* want;
        int fit;
    } cases[] = {
        {"abc", 8, "abc", 1},
        {"abcdefg", 8, "abcdefg", 1},    // exactly the room there is
        {"abcdefgh", 8, "abcdefg", 0},   // one too long: cut, terminator in the last byte
        {"a long name", 4, "a l", 0},
        {"abc", 1, "", 0},
        {"", 1, "", 1},
    };
    for (const auto& c : cases) {
        char field[12];
        std::memset(field, 'Z', sizeof field);
        EXPECT_EQ(COM_CopyStringCut(field, c.size, c.text), c.fit) << c.text << " in " << c.size;
        EXPECT_STREQ(field, c.want) << c.text << " in " << c.size;
        // The largest size in the table is 8 and the array has 12 bytes, so this guard byte is
        // always inside it.
        EXPECT_EQ(field[c.size], 'Z') << "nothing is written past the field";
    }
    char untouched = 'Z';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(COM_CopyStringCut(&untouched, 0, "abc"), 0);
    EXPECT_EQ(untouched, 'Z');
}

TEST(CommonStrings, ComparisonsGiveZeroOrMinusOne)
{
    // The count applies only to the two Max variants; a count of 0 compares nothing and reports
    // equal. '[' and '{' differ by 0x20, just as upper and lower case letters do, so folding by
    // that bit alone would wrongly match them. With no ordering in the result, these functions
    // cannot drive a sort.
    const struct {
        const char *a, *b;
        int count;
        int exact, exact_max, nocase, nocase_max;
    } cases[] = {
        {"abc", "abc", 99, 0, 0, 0, 0},
        {"abc", "ABC", 99, -1, -1, 0, 0},
        {"abcX", "abcY", 3, -1, 0, -1, 0},
        {"ab", "abc", 5, -1, -1, -1, -1},
        {"b", "a", 5, -1, -1, -1, -1},   // no ordering: always -1
        {"[", "{", 5, -1, -1, -1, -1},   // only letters are folded
        {"x", "y", 0, -1, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(COM_CompareStrings(c.a, c.b), c.exact);
        EXPECT_EQ(COM_CompareStringsMax(c.a, c.b, c.count), c.exact_max);
        EXPECT_EQ(COM_CompareNoCase(c.a, c.b), c.nocase);
        EXPECT_EQ(COM_CompareNoCaseMax(c.a, c.b, c.count), c.nocase_max);
    }
    EXPECT_STREQ(COM_FindLastChar("a/b/c", '/'), "/c");
    EXPECT_EQ(COM_FindLastChar("abc", '/'), nullptr);
}

TEST(CommonLists, InsertBeforeTheHeadAppendsAndRemoveUnlinks)
{
    ListLink head, a, b, c;
    COM_ListInit(&head);
    EXPECT_EQ(head.next, &head);
    // The list is a ring closed by head, so inserting before head puts each link at the tail,
    // giving a, b, c.
    for (ListLink* l : {&a, &b, &c})
        COM_ListInsertBefore(l, &head);
    COM_ListRemove(&b);
    // Both directions are walked because next and prev are separate chains, and a removal has to
    // mend both: a.next becomes &c and c.prev becomes &a.
    std::vector<ListLink*> forward, backward;
    for (ListLink* l = head.next; l != &head; l = l->next)
        forward.push_back(l);
    for (ListLink* l = head.prev; l != &head; l = l->prev)
        backward.push_back(l);
    EXPECT_EQ(forward, (std::vector<ListLink*>{&a, &c}));
    EXPECT_EQ(backward, (std::vector<ListLink*>{&c, &a}));
}

TEST(CommonByteOrder, ConvertersReadLittleAndBigEndianStorage)
{
    const uint8_t stored[4] = {0x01, 0x02, 0x03, 0x04};
    int32_t raw;
    // Copying raw bytes gives whatever value the host's byte order makes of them, so the expected
    // results hold on either kind of host.
    std::memcpy(&raw, stored, 4);
    EXPECT_EQ(COM_LongFromLE(raw), 0x04030201);
    EXPECT_EQ(COM_LongFromBE(raw), 0x01020304);
    int16_t raw_short;
    std::memcpy(&raw_short, stored, 2);
    EXPECT_EQ(COM_ShortFromLE(raw_short), 0x0201);
    EXPECT_EQ(COM_ShortFromBE(raw_short), 0x0102);
    EXPECT_EQ(COM_SwapShort(static_cast<int16_t>(0xff00)), 0x00ff);
    EXPECT_EQ(COM_SwapFloat(COM_SwapFloat(1.5f)), 1.5f);
    const uint8_t one_le[4] = {0x00, 0x00, 0x80, 0x3f};
    float raw_float;
    std::memcpy(&raw_float, one_le, 4);
    EXPECT_EQ(COM_FloatFromLE(raw_float), 1.0f);
}

TEST(CommonFormat, TempFormatRotatesEightBuffersAndCutsLongText)
{
    // The first call and the seven in the loop use up the eight buffers, so the ninth returns to
    // the first. That call overwrites the "1", which is why the text is checked before it.
    char* first = COM_TempFormat("%d", 1);
    for (int i = 2; i <= COM_TEMP_BUFFERS; ++i)
        EXPECT_NE(COM_TempFormat("%d", i), first);
    EXPECT_STREQ(first, "1");  // still valid after seven more calls
    EXPECT_EQ(COM_TempFormat("%s", "again"), first);

    const std::string longer(3000, 'q');
    EXPECT_EQ(std::strlen(COM_TempFormat("%s", longer.c_str())), static_cast<size_t>(COM_TEMP_SIZE - 1));
}
