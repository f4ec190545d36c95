// The command buffer, the tokenizer, aliases and the line-origin rule, observed through a
// recording command: each run of "record" keeps its arguments joined by '|'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "tests/core_fixture.h"

namespace {

std::vector<std::string> recorded;
CommandOrigin recorded_origin;

void Record_f() {
    std::string line;
    for (int i = 1; i < Cmd_ArgCount(); i++) {
        if (i > 1)
            line += "|";
        line += Cmd_ArgAt(i);
    }
    recorded.push_back(line);
    recorded_origin = cmd_origin;
}

// Run their own tail, or their first argument, as the next line.
void RunTail_f() {
    Cmd_RunLine(Cmd_ArgsTail(), CMDORIGIN_LOCAL);
}
void RunArgument_f() {
    Cmd_RunLine(Cmd_ArgAt(1), CMDORIGIN_LOCAL);
}

ConsoleVar test_setting = {"test_setting", "1"};

// Every test starts from fresh registries, an empty buffer and an empty record.
class CommandBuffer : public CoreTest {
protected:
    CoreSetup CoreOptions() override {
        CoreSetup setup;
        setup.memory = 8 << 20;
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }

    void SetUp() override {
        CoreTest::SetUp();
        Cvar_RegisterScriptCommands();
        Cmd_AddCommand("record", Record_f);
        Cmd_AddCommand("runtail", RunTail_f);
        Cmd_AddCommand("runargument", RunArgument_f);
        Cvar_RegisterVariable(&test_setting);
        recorded.clear();
    }

    std::vector<std::string> RunFrame(const char* text) {
        recorded.clear();
        Cbuf_AddText(text);
        Cbuf_ExecutePending();
        return recorded;
    }
};

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* text;
    Lines lines;
};

TEST_F(CommandBuffer, SplitsLinesAtSemicolonsAndNewlinesOutsideQuotes) {
    const SplitCase cases[] = {
        {"record a;record b\nrecord c", {"a", "b", "c"}},
        // A bind-like quoted argument keeps its ';'.
        {"record x \"+jump;say hi\";record y", {"x|+jump;say hi", "y"}},
        // A newline inside quotes becomes a blank; the line goes on.
        {"record \"one\ntwo\" three\nrecord four", {"one two|three", "four"}},
        // A ';' inside single quotes does not end the line.
        {"record 'a;b' c", {"'|a;b|'|c"}},
        // After a single quote, double quotes no longer count: the ';' ends the line.
        {"record 'q' \"a;record b\"", {"'|q|'|a", "b\""}},
        // Comments end at the line's end; empty lines run nothing.
        {"record a // ignored\n;;\nrecord b", {"a", "b"}},
        // Commands match in any case.
        {"RECORD Up;ReCoRd down", {"Up", "down"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(RunFrame(c.text), c.lines) << c.text;
}

TEST_F(CommandBuffer, WaitDefersTheRestOfTheBufferByOneFrame) {
    EXPECT_EQ(RunFrame("record 1;record 2;wait;record 3;record 4"), (Lines{"1", "2"}));
    recorded.clear();
    Cbuf_ExecutePending();
    EXPECT_EQ(recorded, (Lines{"3", "4"}));
}

TEST_F(CommandBuffer, PrependedTextRunsBeforePendingText) {
    Cbuf_AddText("record later\n");
    Cbuf_PrependText("record first\n");
    Cbuf_ExecutePending();
    EXPECT_EQ(recorded, (Lines{"first", "later"}));
}

TEST_F(CommandBuffer, TokenizerKeepsEightyTokensAndTheUnparsedTail) {
    std::string line = "t0";
    for (int i = 1; i <= 80; i++)
        line += " t" + std::to_string(i);
    Cmd_Tokenize(line.c_str());
    EXPECT_EQ(Cmd_ArgCount(), 80);
    EXPECT_STREQ(Cmd_ArgAt(79), "t79");
    EXPECT_STREQ(Cmd_ArgAt(80), "");
    EXPECT_STREQ(Cmd_ArgAt(-1), "");

    Cmd_Tokenize("say  \"hello there\" you");
    EXPECT_EQ(Cmd_ArgCount(), 3);
    EXPECT_STREQ(Cmd_ArgsTail(), "\"hello there\" you");
    Cmd_Tokenize("alone");
    EXPECT_EQ(Cmd_ArgsTail(), nullptr);
}

TEST_F(CommandBuffer, HandlerCanRunItsOwnTailOrArgumentAsALine) {
    EXPECT_EQ(RunFrame("runtail record \"a b\" c;runargument \"record d\""),
              (Lines{"a b|c", "d"}));
}

TEST_F(CommandBuffer, AliasesRunTheirTextAndCanBeRedefinedAndRemoved) {
    EXPECT_EQ(RunFrame("alias greet \"record hello;record world\";GREET"),
              (Lines{"hello", "world"}));
    EXPECT_EQ(RunFrame("alias greet record again;greet"), (Lines{"again"}));
    // The newest alias is first in the list; removing it leaves the older one working.
    EXPECT_EQ(RunFrame("alias older record old;alias newest record new;unalias newest;"
                       "newest;older"),
                 (Lines{"old"}));
    // A name alone gives a text that is just a newline: an empty line runs.
    EXPECT_EQ(RunFrame("alias empty;empty;record after"), (Lines{"after"}));
    EXPECT_EQ(RunFrame("alias abcdefghijklmnopqrstuvwxyz0123456 record long;"
                       "abcdefghijklmnopqrstuvwxyz0123456"),
              Lines{});
}

TEST_F(CommandBuffer, ClientLinesRunOnlyRegisteredCommands) {
    RunFrame("alias hidden record from_alias");
    Cmd_RunLine("record from_client", CMDORIGIN_CLIENT);
    EXPECT_EQ(recorded, (Lines{"from_client"}));
    EXPECT_EQ(recorded_origin, CMDORIGIN_CLIENT);

    recorded.clear();
    Cmd_RunLine("hidden", CMDORIGIN_CLIENT);
    Cmd_RunLine("test_setting 5", CMDORIGIN_CLIENT);
    Cbuf_ExecutePending();
    EXPECT_EQ(recorded, Lines{});
    EXPECT_STREQ(Cvar_GetString("test_setting"), "1");

    // The same lines typed locally work.
    Cmd_RunLine("test_setting 5", CMDORIGIN_LOCAL);
    EXPECT_STREQ(Cvar_GetString("test_setting"), "5");
    EXPECT_EQ(RunFrame("hidden"), (Lines{"from_alias"}));
}

TEST_F(CommandBuffer, SelfFeedingAliasDrainsWithinOneFrame) {
    // Each run of x puts two more in front of the buffer; the frame must still end, and the
    // next frame finds nothing left of it.
    RunFrame("alias x \"x;x\";x");
    EXPECT_EQ(Cbuf_PendingSize(), 0);
    EXPECT_EQ(RunFrame("alias y \"record y;y\";y"), Lines(MAX_EXPANSIONS_PER_FRAME, "y"));
    EXPECT_EQ(Cbuf_PendingSize(), 0);
    // The allowance is per frame.
    EXPECT_EQ(RunFrame("alias z record z;z"), (Lines{"z"}));
}

TEST_F(CommandBuffer, TextThatDoesNotFitIsDroppedAndPendingTextKept) {
    std::string filler(CBUF_SIZE - 100, ' ');
    Cbuf_AddText("record kept\n");
    Cbuf_AddText(filler.c_str());
    Cbuf_PrependText(std::string(200, ' ').c_str());
    Cbuf_AddText(std::string(200, ' ').c_str());
    Cbuf_ExecutePending();
    EXPECT_EQ(recorded, (Lines{"kept"}));
}

TEST_F(CommandBuffer, OverlongLineIsDroppedWholeAndTheNextOneRuns) {
    std::string text = "record " + std::string(CMD_LINE_SIZE, 'a') + ";record next";
    EXPECT_EQ(RunFrame(text.c_str()), (Lines{"next"}));
}

TEST_F(CommandBuffer, CompletionMatchesByPrefixInListOrder) {
    RunFrame("alias reco_alias record x");
    EXPECT_STREQ(Cmd_MatchPrefix("reco"), "record");
    EXPECT_EQ(Cmd_CountPrefix("unalias"), 2);  // unalias, unaliasall
    EXPECT_EQ(Cmd_MatchPrefix(""), nullptr);
    EXPECT_EQ(Cmd_CountPrefix(""), 0);
    EXPECT_STREQ(Cmd_MatchAliasPrefix("reco"), "reco_alias");
    EXPECT_EQ(Cmd_CountAliasPrefix("zz"), 0);
}

TEST_F(CommandBuffer, CompletionListingIsCutAtItsBuffer) {
    CompletionListing listing;
    Cmd_ListingBegin(&listing);
    for (int i = 0; i < 500; i++)
        Cmd_ListingAdd(&listing, "a_rather_long_command_name");
    EXPECT_EQ(listing.length, COMPLETION_LISTING_SIZE - 1);
    EXPECT_EQ(listing.text[COMPLETION_LISTING_SIZE - 1], 0);
}

}  // namespace
