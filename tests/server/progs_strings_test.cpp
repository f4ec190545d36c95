// The program's strings on a 64-bit host: what the engine hands to the program lies inside the
// engine's memory block and reads back through its offset; offsets the program makes up are
// refused unless they name a terminated string inside the block.
#include "tests/server/progs_fixture.h"

#include "foundation/host.h"
#include "foundation/host_error.h"

namespace {

using Strings = ProgsTest;

const char* const PROGRAM = ".global string s = \"abc\"\n.function test()\n.end\n";

bool InsideBlock(const char* text)
{
    const char* begin = static_cast<const char*>(host_startup.membase);
    return text >= begin && text < begin + host_startup.memsize;
}

TEST_F(Strings, EngineStringsLieInTheBlockAndEqualTextsShareOneCopy)
{
    Load(PROGRAM);
    static const char literal[] = "maps/start";  // outside the block
    const int32_t first = PR_StringOffset(literal);
    const int32_t second = PR_EngineString("maps/start");
    EXPECT_EQ(first, second);
    const char* text = PR_GetString(first);
    EXPECT_STREQ(text, "maps/start");
    EXPECT_NE(text, literal);
    EXPECT_TRUE(InsideBlock(text));
    EXPECT_NE(PR_EngineString("maps/other"), first);
}

TEST_F(Strings, TextAlreadyInTheBlockIsHandedOverWhereItIs)
{
    Load(PROGRAM);
    // A client's name lives in the client slots on the hunk: the program sees that very text.
    char* name = static_cast<char*>(Hunk_AllocName(32, "clients"));
    strcpy(name, "player");
    const int32_t offset = PR_StringOffset(name);
    EXPECT_EQ(PR_GetString(offset), name);
    strcpy(name, "renamed");
    EXPECT_STREQ(PR_GetString(offset), "renamed");
}

TEST_F(Strings, ScratchAndLevelStringsAreReadBack)
{
    Load(PROGRAM);
    int32_t offset;
    char* scratch = PR_TempString(&offset);
    snprintf(scratch, PR_TEMP_STRING_SIZE, "%d", 1234);
    EXPECT_STREQ(PR_GetString(offset), "1234");
    int32_t level_offset;
    char* level = PR_AllocLevelString(5, &level_offset);
    memcpy(level, "hello", 5);
    EXPECT_STREQ(PR_GetString(level_offset), "hello");
}

TEST_F(Strings, OffsetsOutsideTheBlockOrUnterminatedAreRefused)
{
    Load(PROGRAM);
    const char* begin = static_cast<const char*>(host_startup.membase);
    const char* end = begin + host_startup.memsize;
    // The block's last bytes hold no zero: a string starting there has no end inside it.
    char* tail = const_cast<char*>(end) - 4;
    memset(tail, 'x', 4);
    const int32_t cases[] = {
        int32_t(begin - pr_strings) - 1,
        int32_t(end - pr_strings),
        int32_t(tail - pr_strings),
        INT32_MIN,
        INT32_MAX,
    };
    for (int32_t offset : cases) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(PR_GetStringOrNull(offset), nullptr);
        EXPECT_THROW(PR_GetString(offset), HostAbort);
        EXPECT_NE(Log().find("bad string offset " + std::to_string(offset)), std::string::npos);
    }
    // The program's own table reads as it always did.
    EXPECT_STREQ(PR_GetString(Global("s")->i), "abc");
    EXPECT_STREQ(PR_GetString(0), "");
}

} // namespace
