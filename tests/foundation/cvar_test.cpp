// Cvars: setting and reading, the deathmatch/coop rule, "config.cfg" written and read back by
// "exec" without any value turning into commands, and bindings to cvars no module registers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include <string>
#include <vector>

#include "foundation/cmd.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "foundation/filesys.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

namespace {

int record_runs;
void Record_f() {
    record_runs++;
}

ConsoleVar viewsize = {"viewsize", "100", CVAR_FLAG_ARCHIVE};
ConsoleVar gamedir = {"gamedir", ""};
ConsoleVar deathmatch = {"deathmatch", "0"};
ConsoleVar coop = {"coop", "0"};
ConsoleVar plain = {"plain", "7"};

class Cvars : public CoreTest {
protected:
    CoreSetup CoreOptions() override {
        CoreSetup setup;
        setup.memory = 8 << 20;
        setup.host_vars = false;  // the test declares its own deathmatch and coop
        setup.console = false;
        return setup;
    }

    void SetUp() override {
        CoreTest::SetUp();
        Cvar_RegisterScriptCommands();
        Cmd_AddCommand("record", Record_f);
        Cvar_RegisterVariable(&gamedir);
        Cvar_RegisterVariable(&deathmatch);
        Cvar_RegisterVariable(&coop);
        Cvar_RegisterVariable(&plain);
        Cvar_RegisterVariable(&viewsize);
    }

    void Run(const char* text) {
        Cbuf_AddText(text);
        Cbuf_ExecutePending();
    }

    std::string Config() {
        static char text[8192];
        int length = Cvar_FormatConfig(text, sizeof(text));
        EXPECT_LT(length, (int)sizeof(text));
        return text;
    }
};

TEST_F(Cvars, TypingANameShowsOrSetsTheExactlyNamedCvar) {
    Run("viewsize 90 extra");
    EXPECT_STREQ(Cvar_GetString("viewsize"), "90");
    EXPECT_FLOAT_EQ(viewsize.value, 90.0f);
    Run("VIEWSIZE 50");  // cvars match exactly: this is an unknown command
    EXPECT_STREQ(Cvar_GetString("viewsize"), "90");
    EXPECT_STREQ(Cvar_GetString("nonexistent"), "");
    EXPECT_EQ(Cvar_GetValue("nonexistent"), 0.0f);
}

TEST_F(Cvars, StandardSetterReadsLiteralsScriptSetterReadsPlainDecimals) {
    struct Case {
        const char* text;
        float standard;
        float scripted;
    };
    const Case cases[] = {
        {"0x10", 16, 0},   {"'A", 65, 0},   {"-1.5", -1.5f, -1.5f}, {"2.5e2", 2.5f, 250},
        {"12abc", 12, 12}, {"abc", 0, 0},   {"1e999", 1, INFINITY},
    };
    for (const Case& c : cases) {
        Cvar_Set("plain", c.text);
        EXPECT_FLOAT_EQ(plain.value, c.standard) << c.text;
        Cvar_Assign("plain", c.text, 0);
        EXPECT_FLOAT_EQ(plain.value, c.scripted) << c.text;
    }
    // A digit run beyond the float range saturates instead of overflowing the conversion.
    Cvar_Set("plain", std::string(60, '9').c_str());
    EXPECT_EQ(plain.value, FLT_MAX);
}

TEST_F(Cvars, DeathmatchAndCoopExcludeEachOther) {
    Cvar_Set("coop", "1");
    Cvar_Set("deathmatch", "1");
    EXPECT_STREQ(Cvar_GetString("coop"), "0");
    Cvar_Set("coop", "2");
    EXPECT_STREQ(Cvar_GetString("deathmatch"), "0");
    Cvar_Set("deathmatch", "0");
    EXPECT_STREQ(Cvar_GetString("coop"), "2");
}

TEST_F(Cvars, CreatedCvarCannotTakeACommandsName) {
    Run("set RECORD 1 a");
    EXPECT_EQ(Cvar_Lookup("RECORD"), nullptr);
}

TEST_F(Cvars, ConfigLinesReadBackWithoutRunningExtraCommands) {
    Run("set made 5;set both 1;set both 1 a");
    // A value holding a quote, a ';' and line breaks, as a script or a peer could leave it.
    Cvar_Set("viewsize", "80\";record\nrecord\r");
    EXPECT_EQ(Config(),
              "both \"1\"\n"
              "set both \"1\"\n"
              "set made \"5\"\n"
              "viewsize \"80;recordrecord\"\n");
}

TEST_F(Cvars, ConfigWrittenToAFileIsReadBackByExec) {
    Run("set spaced \"two words\";set \"odd;name\" 3");
    Cvar_Set("viewsize", "70\";record\nrecord");
    TempDir dir;
    FILE* file = fopen(dir.file("config.cfg").c_str(), "w");
    ASSERT_NE(file, nullptr);
    Cvar_SaveToConfig(file);
    fclose(file);
    EXPECT_EQ(Test_ReadFile(dir.file("config.cfg")),
              "set \"odd;name\" \"3\"\n"
              "set spaced \"two words\"\n"
              "viewsize \"70;recordrecord\"\n");

    Cvar_Set("viewsize", "100");
    Cvar_Set("spaced", "x");
    Cvar_Set("odd;name", "0");
    COM_AddSearchDir(dir.path().c_str());
    record_runs = 0;
    Run("exec config.cfg");
    EXPECT_EQ(record_runs, 0);
    EXPECT_STREQ(Cvar_GetString("viewsize"), "70;recordrecord");
    EXPECT_STREQ(Cvar_GetString("spaced"), "two words");
    EXPECT_STREQ(Cvar_GetString("odd;name"), "3");
}

// A binding lives as long as the program, like the records it stands for.
CvarBinding bound = CvarBinding("bound_trans");

TEST_F(Cvars, ABindingFindsItsCvarOnceCreatedAndLetsItGoWithTheRegistry) {
    EXPECT_EQ(Cvar_Bind(&bound), nullptr);
    EXPECT_EQ(Cvar_Bind(&bound), nullptr);  // and again while nothing joined the registry
    Run("set bound_trans 0.5");
    ConsoleVar* made = Cvar_Bind(&bound);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, Cvar_Lookup("bound_trans"));
    EXPECT_FLOAT_EQ(made->value, 0.5f);
    Run("bound_trans 0.25");
    EXPECT_EQ(Cvar_Bind(&bound), made);
    EXPECT_FLOAT_EQ(made->value, 0.25f);

    // The created record went with the memory block: a binding that kept it would hand out
    // freed memory. Once the registry is emptied it finds nothing, nor after a new start
    // until the cvar is made again, and then the new record.
    TearDown();
    EXPECT_EQ(Cvar_Bind(&bound), nullptr);
    SetUp();
    EXPECT_EQ(Cvar_Bind(&bound), nullptr);
    Run("set bound_trans 0.75");
    ASSERT_NE(Cvar_Bind(&bound), nullptr);
    EXPECT_FLOAT_EQ(Cvar_Bind(&bound)->value, 0.75f);

    // A module record of the name is found as well.
    TearDown();
    SetUp();
    EXPECT_EQ(Cvar_Bind(&bound), nullptr);
    static ConsoleVar declared = {"bound_trans", "0.125"};
    Cvar_RegisterVariable(&declared);
    EXPECT_EQ(Cvar_Bind(&bound), &declared);
    EXPECT_FLOAT_EQ(Cvar_Bind(&bound)->value, 0.125f);
}

TEST_F(Cvars, ExecOfAFileLargerThanTheBufferIsRefused) {
    TempDir dir;
    // Larger than the whole memory block: loading it would be fatal.
    std::string huge;
    while (huge.size() < (9u << 20))
        huge += "record\n";
    Test_WriteFile(dir.file("huge.cfg"), huge);
    Test_WriteFile(dir.file("self.cfg"), "record\nexec self.cfg\n");
    COM_AddSearchDir(dir.path().c_str());
    record_runs = 0;
    Run("exec huge.cfg");
    EXPECT_EQ(record_runs, 0);
    // A script that runs itself stops at the per-frame allowance.
    Run("exec self.cfg");
    EXPECT_EQ(record_runs, MAX_EXPANSIONS_PER_FRAME);
    EXPECT_EQ(Cbuf_PendingSize(), 0);
}

}  // namespace
