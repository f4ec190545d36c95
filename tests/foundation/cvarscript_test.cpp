// The cvar scripting commands, as a settings script or a scripted menu uses them: each case
// runs a few lines and reads one cvar back (and `temp2`, where the command copies its result).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "foundation/zone.h"

namespace {

// Feeds script lines through the command buffer, as typed or executed text would go, and checks
// the cvars they leave behind. The first test's SetUp builds the memory block, commands and
// registry, and later tests go on with the same ones, so cvars live on from case to case and each
// case sets the values it depends on. temp2 is registered here because several commands copy their
// result into it, and a recording "bind" command takes the place of real key bindings.
ConsoleVar temp2 = {"temp2", "0"};

std::vector<std::string> bindings;
void Bind_f() {
    // Kept as key=command, so binding 1 to "impulse 1" is recorded as "1=impulse 1".
    bindings.push_back(std::string(Cmd_ArgAt(1)) + "=" + Cmd_ArgAt(2));
}
// Carries the archive flag, which is why the script case that sets it to "4;quit" is refused and
// leaves 3.
ConsoleVar sensitivity = {"sensitivity", "3", CVAR_FLAG_ARCHIVE};

class CvarScript : public ::testing::Test {
protected:
    void SetUp() override {
        static bool ready = false;
        if (!ready) {
            // Static, because what is allocated from the block stays in use in the tests that
            // follow.
            static std::vector<unsigned char> block(8 << 20);
            Memory_Init(block.data(), (int64_t)block.size());
            Cbuf_Allocate();
            Cmd_RegisterBuiltins();
            Cvar_RegisterScriptCommands();
            Cvar_RegisterVariable(&temp2);
            Cmd_AddCommand("bind", Bind_f);
            Cvar_RegisterVariable(&sensitivity);
            ready = true;
        }
        // Runs whatever is still queued, so that it cannot mix with the test's own lines.
        Cbuf_ExecutePending();
    }

    void Run(const std::string& text) {
        // The line end closes the last command, which the buffer could otherwise join to later
        // text.
        Cbuf_AddText((text + "\n").c_str());
        Cbuf_ExecutePending();
    }
};

struct ScriptCase {
    const char* lines;
    const char* cvar;
    const char* text;
    const char* temp2;  // null: not checked
};

TEST_F(CvarScript, CommandsWriteTheirResults) {
    // inc and dec work on the whole part: 2.7 becomes 2, then 3. accum sets a bit and reset clears
    // one, with the number taken modulo 32: 33 means bit 1, giving 2, and -1 means bit 31, giving
    // -2147483648. Clearing bit 0 of 7.9 takes 7 to 6. combobox counts its choices from 0, turns
    // '_' into a blank and gives "" past the end. toggletext flips the high bit, so 'a' (0x61)
    // becomes 0xe1 and a second run restores it. An unknown flag letter makes set do nothing.
    const ScriptCase cases[] = {
        {"set v 2.7;inc v", "v", "3", "3"},
        {"set v -0.5;dec v", "v", "-1", "-1"},
        {"set v 0;dec v", "v", "0", "0"},
        {"set v 1e30;inc v", "v", "2147483647", nullptr},  // saturated, not undefined
        {"set v 4;set w 9.9;mov v w", "v", "9", "9"},
        {"set v 1;mov v missing", "v", "1", nullptr},
        {"set v 1.5;add v 2", "v", "3.500000", "3.500000"},
        {"set v 1.5;add v notanumber", "v", "1.500000", nullptr},
        {"set v 2;set w 4;mul v w", "v", "8.000000", "8.000000"},
        {"set v 9000;bound v", "v", "8192.000000", "8192.000000"},
        {"set v -3;bound v 1 5", "v", "1.000000", nullptr},
        {"set v 3;bound v 1 2", "v", "2.000000", nullptr},
        {"set v 0;accum v 33", "v", "2", "2"},
        {"set v 0;accum v -1", "v", "-2147483648", nullptr},
        {"set v 5;reset v 1", "v", "5", "5"},
        {"set v 7.9;reset v 0", "v", "6", nullptr},
        {"set v x;combobox v low!medium_high!ultra 1", "v", "medium high", nullptr},
        {"set v x;set i 2;combobox v low!medium_high!ultra i", "v", "ultra", nullptr},
        {"set v x;combobox v low!medium 5", "v", "", nullptr},
        {"set v x;set l a_b!c;combobox v l", "v", "a b", nullptr},
        {"set v ab;set w cd;concat v w", "v", "abcd", nullptr},
        {"set v ab;concat v literal", "v", "abliteral", nullptr},
        {"set v x;set w 2.5;showvar v w", "v", "w 2.5", nullptr},
        {"set v abc;toggletext v", "v", "\xe1\xe2\xe3", nullptr},
        {"set v abc;toggletext v;toggletext v", "v", "abc", nullptr},
        {"set v 1;set v 2 x", "v", "1", nullptr},
        {"set fresh 3 a", "fresh", "3", nullptr},
        {"set v 0;toggle v", "v", "1", nullptr},
        {"set v 3;toggle v 3", "v", "0.000000", nullptr},
        {"set v 1;toggle v 3", "v", "2.000000", nullptr},
        {"set v old;set w new;link v w;set v newer;link v", "w", "newer", nullptr},
        {"set v a;set w b;link v w;set v c a;link v", "w", "b", nullptr},  // flags clear links
        {"set sensitivity \"4;quit\"", "sensitivity", "3", nullptr},  // archived: refused
    };
    for (const ScriptCase& c : cases) {
        // A marker value, so that a result left by the previous case cannot pass for this one's.
        Cvar_Assign("temp2", "unset", 0);
        Run(c.lines);
        EXPECT_STREQ(Cvar_GetString(c.cvar), c.text) << c.lines;
        if (c.temp2) {
            EXPECT_STREQ(Cvar_GetString("temp2"), c.temp2) << c.lines;
        }
    }
}

TEST_F(CvarScript, FlagsOfSetAreKept) {
    Run("set made 1");
    ConsoleVar* made = Cvar_Lookup("made");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->user_created);
    EXPECT_FALSE(made->archive);
    Run("set made 2 a");
    // Read through the pointer found earlier: setting the cvar again changes the same record and
    // adds the flag to those it has.
    EXPECT_TRUE(made->archive);
    EXPECT_TRUE(made->user_created);
    Run("set info 1 s");
    ASSERT_NE(Cvar_Lookup("info"), nullptr);
    EXPECT_TRUE(Cvar_Lookup("info")->server);
    EXPECT_FALSE(Cvar_Lookup("info")->user_created);
    // A new server cvar refuses a value a client could not be told safely.
    Run("set info2 \"a;b\" s");
    // The ';' could end a command, so the cvar is not even created.
    EXPECT_EQ(Cvar_Lookup("info2"), nullptr);
}

TEST_F(CvarScript, ToggleCyclesUpToItsMaximum) {
    Run("set t 0");
    std::vector<float> seen;
    for (int i = 0; i < 5; i++) {
        Run("toggle t 3");
        seen.push_back(Cvar_Lookup("t")->value);
    }
    // From 3 the next step would be 4, above the maximum, so it starts again at 0.
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0, 1}));
}

TEST_F(CvarScript, ConcatCutsAtItsBuffer) {
    std::string long_text(1500, 'x');
    Cvar_Assign("v", long_text.c_str(), 0);
    Cvar_Assign("w", long_text.c_str(), 0);
    Run("concat v w");
    // The two texts come to 3000 characters; the result is cut to leave room for the terminator.
    EXPECT_EQ(std::string(Cvar_GetString("v")), std::string(CVARSCRIPT_TEXT_SIZE - 1, 'x'));
    // Source and target are the same cvar here, and the length must still stop at the limit.
    Run("concat v v");
    EXPECT_EQ(strlen(Cvar_GetString("v")), (size_t)CVARSCRIPT_TEXT_SIZE - 1);
}

TEST_F(CvarScript, BindingProfilesQueueTheirBindings) {
    bindings.clear();
    Run("bindefault impulses");
    // bindefault only queues its bind commands, and the same Run carries them out. Asserted
    // because entries up to 9 are read next.
    ASSERT_EQ(bindings.size(), 10u);
    EXPECT_EQ(bindings[0], "1=impulse 1");
    EXPECT_EQ(bindings[8], "9=impulse 9");
    EXPECT_EQ(bindings[9], "0=impulse 10");
    bindings.clear();
    Run("bindefault menu");
    EXPECT_EQ(bindings, (std::vector<std::string>{"[=menu_up", "]=menu_down", "enter=menu_exec"}));
}

TEST_F(CvarScript, TriggerWithoutALocalServerDoesNothing) {
    // This fixture starts no server, so both trigger commands must return without one and leave v
    // alone.
    Run("set v 1;trigger door;triggerlist");
    EXPECT_STREQ(Cvar_GetString("v"), "1");
}

}  // namespace
