// Fog zones: the per-scene transition toward the zone target, and the zone commands that save,
// load, show and copy it.
#include "render/gl_fog.h"

#include "tests/render/scene_fixture.h"

#include <cstdio>

using namespace scene_test;

namespace {

// Works on the real console variables of a started renderer. Tests set the fog and zone values,
// then either step the transition directly or run a console command, and read the result from the
// variables, the console text or a written file.
class FogZones : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        // Clears the world model too, which is the state the save command reports as no map
        // loaded. Tests that save set one themselves.
        memset(&cl, 0, sizeof cl);
        Core_ClearConsole();
    }

    static void SetFog(float r, float g, float b, float start, float end)
    {
        Cvar_SetNumber("gl_fogred", r);
        Cvar_SetNumber("gl_foggreen", g);
        Cvar_SetNumber("gl_fogblue", b);
        Cvar_SetNumber("gl_fogstart", start);
        Cvar_SetNumber("gl_fogend", end);
    }
    // Also switches the zone on, so a test that needs it off has to clear zone_enable after this
    // call.
    static void SetZone(float r, float g, float b, float start, float end, float speed)
    {
        Cvar_SetNumber("zone_fogred", r);
        Cvar_SetNumber("zone_foggreen", g);
        Cvar_SetNumber("zone_fogblue", b);
        Cvar_SetNumber("zone_start", start);
        Cvar_SetNumber("zone_end", end);
        Cvar_SetNumber("zone_speed", speed);
        Cvar_SetNumber("zone_enable", 1);
    }
};

TEST_F(FogZones, TransitionStepsEachValueTowardItsTargetAndStopsWhenAllArrived)
{
    // One run of the transition: starting fog, target zone, speed and number of scenes. Colours
    // move by speed / 100 and distances by speed, so speed 2 takes a colour from 0 to 0.02 and a
    // start of 100 to 102. A value near its target snaps to it: red goes from 0.95 to 1 although
    // the step is only 0.01.
    struct Case {
        const char* what;
        float fog[5];   // red, green, blue, start, end
        float zone[5];
        float speed;
        int scenes;
        float expect[5];
        int enabled_after;
    };
    const Case cases[] = {
        {"one step: colours by speed/100, distances by speed", {0, 0, 1, 100, 1000}, {1, 1, 0, 500, 200}, 2, 1,
         {0.02f, 0.02f, 0.98f, 102, 998}, 1},
        {"close values snap to their targets", {0.95f, 0.5f, 0.5f, 499, 201}, {1, 0.5f, 0.5f, 500, 200}, 1, 1,
         {1, 0.5f, 0.5f, 500, 200}, 0},
        {"equal colours, distances still moving", {0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 100, 60}, 10, 3,
         {0.5f, 0.5f, 0.5f, 30, 30}, 1},
        {"equal colours, distances arrive in the end", {0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 100, 60}, 10,
         10, {0.5f, 0.5f, 0.5f, 100, 60}, 0},
        {"a long transition ends on every target", {0, 0, 0, 50, 800}, {0.6f, 0.3f, 0.9f, 1, 2048}, 5, 500,
         {0.6f, 0.3f, 0.9f, 1, 2048}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFog(c.fog[0], c.fog[1], c.fog[2], c.fog[3], c.fog[4]);
        SetZone(c.zone[0], c.zone[1], c.zone[2], c.zone[3], c.zone[4], c.speed);
        // The transition clears zone_enable once all five values have arrived, which ends the loop
        // early. In the longest case the end distance goes from 800 to 2048 in steps of 5, about
        // 250 scenes, so 500 is ample.
        for (int i = 0; i < c.scenes && zone_enable.value; i++)
            R_FogZoneTransition();
        EXPECT_NEAR(gl_fogred.value, c.expect[0], 1e-4);
        EXPECT_NEAR(gl_foggreen.value, c.expect[1], 1e-4);
        EXPECT_NEAR(gl_fogblue.value, c.expect[2], 1e-4);
        EXPECT_NEAR(gl_fogstart.value, c.expect[3], 1e-3);
        EXPECT_NEAR(gl_fogend.value, c.expect[4], 1e-3);
        // Still on while one value is under way: after three scenes at speed 10 both distances are
        // at 30, short of 100 and 60.
        EXPECT_EQ(int(zone_enable.value), c.enabled_after);
    }
}

TEST_F(FogZones, SaveBeforeAnyMapWritesNothing)
{
    const std::string path = std::string(com_game_path) + "/zones/early.cfg";
    // Creates the zones folder, so the file's absence below comes from the refusal and not from a
    // folder that could not be written to.
    Test_WriteFile(std::string(com_game_path) + "/zones/.keep", "");
    RunLine("savezone early");
    EXPECT_NE(Core_ConsoleText().find("No map loaded."), std::string::npos);
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}

TEST_F(FogZones, SavedFileHoldsTheCommentAndSevenAssignmentsAndLoadsBack)
{
    // An empty record is enough, as saving only needs a world model to be set.
    ModelRecord world = {};
    cl.worldmodel = &world;
    Test_WriteFile(std::string(com_game_path) + "/zones/.keep", "");
    SetZone(0.6f, 0.25f, 1, 16, 1500, 3);
    RunLine("savezone hall");
    EXPECT_NE(Core_ConsoleText().find("Saved zonefile settings."), std::string::npos);
    const std::string saved = Test_ReadFile(std::string(com_game_path) + "/zones/hall.cfg");
    // The whole text is compared, so order, tabs and number format are all fixed. Values are
    // written with six decimals, except zone_enable, which is a whole number.
    EXPECT_EQ(saved,
              "// Zone Def File\n"
              "zone_fogred\t\t0.600000\n"
              "zone_foggreen\t\t0.250000\n"
              "zone_fogblue\t\t1.000000\n"
              "zone_speed\t\t3.000000\n"
              "zone_enable\t\t1\n"
              "zone_start\t\t16.000000\n"
              "zone_end\t\t1500.000000\n");

    // Wipes every value first, so that what is read back can only come from the file. The switch
    // is cleared separately because SetZone turns it on.
    SetZone(0, 0, 0, 0, 0, 0);
    Cvar_SetNumber("zone_enable", 0);
    RunLine("loadzone hall");
    // The file's assignments must have run as commands before the variables are checked.
    Cbuf_ExecutePending();
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.6f);
    EXPECT_FLOAT_EQ(zone_foggreen.value, 0.25f);
    EXPECT_FLOAT_EQ(zone_speed.value, 3);
    EXPECT_FLOAT_EQ(zone_end.value, 1500);
    EXPECT_FLOAT_EQ(zone_enable.value, 1);
}

TEST_F(FogZones, CommandMisuseAndMissingFilesAreReported)
{
    ModelRecord world = {};
    // With a world set, the save cases get past the map check and reach the argument and file
    // errors meant here.
    cl.worldmodel = &world;
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"loadzone", "loadzone <zone> : load a zone definition file"},
        {"loadzone a b", "loadzone <zone> : load a zone definition file"},
        {"savezone", "savezone <zone> : save a zone definition file"},
        {"loadzone nowhere", "couldn load zonefile zones/nowhere.cfg"},
        {"savezone ../../escape", "Couldn't save zonefile settings."},
        {"savezone sub/none", "Couldn't save zonefile settings."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case must find its message in its own output, since several cases share the same
        // text.
        Core_ClearConsole();
        RunLine(c.line);
        EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
    }
    FILE* f = fopen((std::string(com_game_path) + "/../../escape.cfg").c_str(), "r");
    EXPECT_EQ(f, nullptr);
    if (f)
        fclose(f);
}

TEST_F(FogZones, Auto2ZoneCopiesTheCurrentFogNumbersAndShowsThem)
{
    SetZone(0, 0, 0, 1, 2048, 0);
    // Gives zone_end a known text, so the check below can tell a change of the number from a full
    // assignment of the variable.
    Cvar_Set("zone_end", "2048");
    SetFog(0.5f, 0.25f, 0.75f, 40, 900);
    RunLine("auto2zone");
    EXPECT_FLOAT_EQ(zone_fogred.value, 0.5f);
    EXPECT_FLOAT_EQ(zone_fogblue.value, 0.75f);
    EXPECT_FLOAT_EQ(zone_start.value, 40);
    EXPECT_FLOAT_EQ(zone_end.value, 900);
    // Only the numbers moved.
    EXPECT_STREQ(zone_end.text, "2048");
    const std::string text = Core_ConsoleText();
    EXPECT_NE(text.find("// Zone Def"), std::string::npos);
    EXPECT_NE(text.find("zone_foggreen\t\t0.250000"), std::string::npos);
    // The console listing puts three tabs after zone_end where the saved file has two.
    EXPECT_NE(text.find("zone_end\t\t\t900.000000"), std::string::npos);
}

}  // namespace
