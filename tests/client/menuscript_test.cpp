// The scripted menu as a script writer sees it: moving the selection wraps at both ends,
// "menu_exec" runs the selected item's command only while the menu is shown, the scale never
// drops below 1, "additem" fills items in order (a tenth replaces the title), and the drawing
// (through a recording drawer) places the background, title, labels and the marker where the
// scale puts them, skipping a background that is not there. No OpenGL context is needed.
#include "client/menuscript.h"
#include "client/automap.h"  // minimap
#include "tests/core_fixture.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded draw call. Text calls put their size in size_or_width and leave height at 0 and
// alpha at 1, since they carry neither, so those two fields mean something only for kind 'p'.
struct Drawn {
    char kind;  // 'p' picture, 't' text
    float x, y;
    std::string text;  // the text, or the picture's path
    float size_or_width, height;
    float red, green, blue, alpha;
};
// The recorders and Note_f are plain functions with no object to write to, so their results go
// into these two globals, and SetUp empties both before each test.
std::vector<Drawn> drawn;
std::vector<std::string> noted;

// The unnamed int is dropped, so no test here checks what the menu passes for it.
void RecordText(float x, float y, const char* text, int, float size, float r, float g, float b)
{
    drawn.push_back({'t', x, y, text, size, 0, r, g, b, 1});
}
void RecordPicture(float x, float y, const char* path, float w, float h, float r, float g, float b,
                   float a)
{
    drawn.push_back({'p', x, y, path, w, h, r, g, b, a});
}
// Counts occurrences that may overlap, because each search resumes one character after the last
// hit: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Keeps only the first argument, so an item whose command is "note first" leaves "first" as
// evidence that it ran.
void Note_f() { noted.push_back(Cmd_ArgAt(1)); }

// The newline ends the last command, and the buffer is executed before returning, so a test can
// check the effects on its next line.
void RunText(const char* text)
{
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
    Cbuf_ExecutePending();
}

class MenuScript : public testing::Test {
protected:
    // Shared by the whole suite and doubling as the "already started" flag: the engine starts, and
    // the commands are registered, only while this is null.
    static TempDir* base;

    void SetUp() override
    {
        if (!base) {
            base = new TempDir;
            CoreSetup setup;
            setup.memory = 16 << 20;
            Core_Start(setup);
            // The file has to exist, because the menu leaves out a background it cannot find and
            // the picture entry would then be missing from the recording.
            Test_WriteFile(base->file("yv1/gfx/menu.tga"), "not looked at by the layout");
            host_startup.basedir = base->path().c_str();
            host_startup.cachedir = nullptr;
            com_searchpaths = nullptr;
            COM_SetupSearchPath();
            MenuScript_Startup();
            Cmd_AddCommand("note", Note_f);
            // The menus register the automap's `minimap`; there is one record of that name.
            ASSERT_EQ(Cvar_Lookup("minimap"), &minimap);
        }
        // Set again for every test, since one test swaps in the real picture drawer.
        menuscript_drawer = {RecordText, RecordPicture};
        // menu_clear leaves the count, selection and scale alone, so each is reset by name;
        // otherwise values from an earlier test would carry over.
        RunText("menu_clear; menu_items 0; menu_select 0; menu_scale 2; menu_mode 1; "
            "menu_image gfx/menu.tga");
        drawn.clear();
        noted.clear();
    }
};
TempDir* MenuScript::base = nullptr;

TEST_F(MenuScript, SelectionWrapsAtBothEnds)
{
    struct Case {
        const char* command;
        const char* items;
        const char* from;
        float want;
    };
    // Selection 0 means nothing is selected yet: down goes to the first item and up to the last.
    // With no items, down still gives 1, while up gives the count, 0.
    const Case cases[] = {
        {"menu_down", "3", "3", 1}, {"menu_down", "3", "1", 2}, {"menu_down", "3", "0", 1},
        {"menu_up", "3", "1", 3},   {"menu_up", "3", "2", 1},   {"menu_up", "3", "0", 3},
        {"menu_down", "0", "0", 1}, {"menu_up", "0", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.from + " of " + c.items);
        Cvar_Set("menu_items", c.items);
        Cvar_Set("menu_select", c.from);
        RunText(c.command);
        EXPECT_EQ(menu_select.value, c.want);
    }
}

TEST_F(MenuScript, ExecRunsTheSelectedItemOnlyWhileShown)
{
    // The inner quotes keep "note first" together as one argument, the command stored for item
    // one.
    RunText("additem one \"note first\"; additem two \"note second\"");
    struct Case {
        const char* mode;
        const char* select;
        const char* want;  // "" nothing ran
    };
    // A fraction is cut off when the item is picked, so 1.5 runs item 1, but the limit applies to
    // the uncut value: 2.5 exceeds the count of 2 and runs nothing, though it would cut to 2.
    const Case cases[] = {
        {"1", "1", "first"}, {"1", "1.5", "first"}, {"1", "2", "second"}, {"1", "2.5", ""}, {"1", "0", ""}, {"0", "1", ""},
        {"1", "3", ""},      {"1", "-1", ""},        {"1", "nan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + " select " + c.select);
        noted.clear();
        Cvar_Set("menu_mode", c.mode);
        Cvar_Set("menu_select", c.select);
        RunText("menu_exec");
        EXPECT_EQ(noted.empty() ? "" : noted[0], std::string(c.want));
        // Comparing the first entry alone would miss a command that ran twice.
        EXPECT_LE(noted.size(), 1u);
    }
}

TEST_F(MenuScript, ScaleGrowsWithoutLimitAndNeverDropsBelowOne)
{
    // SetUp left the scale at 2, so the first step reaches 1 and the other two change nothing.
    RunText("menu_small; menu_small; menu_small");
    EXPECT_EQ(menu_scale.value, 1);
    Cvar_Set("menu_scale", "1.5");
    // A whole step is taken whenever the scale is above 1, so 1.5 becomes 0.5; from there no
    // further step is taken.
    RunText("menu_small");
    EXPECT_EQ(menu_scale.value, 0.5f);
    RunText("menu_small");
    EXPECT_EQ(menu_scale.value, 0.5f);
    Cvar_Set("menu_scale", "40");
    RunText("menu_big");
    EXPECT_EQ(menu_scale.value, 41);
}

TEST_F(MenuScript, AddItemFillsInOrderAndATenthReplacesTheTitle)
{
    // Slot 0 holds the title, and its command is filled too, so the tenth additem can be seen to
    // overwrite both.
    RunText("menu_0 Title; xmenu_0 none");
    for (int k = 1; k <= 10; k++) {
        const std::string label = "item" + std::to_string(k);
        RunText(("additem " + label + " \"note " + label + "\"").c_str());
    }
    EXPECT_EQ(menu_items.value, 10);
    // The text is checked beside the number because a cvar holds both, and the count must be
    // written without decimals.
    EXPECT_STREQ(menu_items.text, "10");
    EXPECT_STREQ(menu_labels[1].text, "item1");
    EXPECT_STREQ(menu_commands[9].text, "note item9");
    EXPECT_STREQ(menu_labels[0].text, "item10");
    EXPECT_STREQ(menu_commands[0].text, "note item10");

    // "menu_clear" empties labels and commands but keeps the count, selection and scale.
    RunText("menu_select 4; menu_clear");
    for (int k = 0; k <= 9; k++) {
        EXPECT_STREQ(menu_labels[k].text, "");
        EXPECT_STREQ(menu_commands[k].text, "");
    }
    EXPECT_EQ(menu_items.value, 10);
    EXPECT_EQ(menu_select.value, 4);
}

TEST_F(MenuScript, ItemCvarsNameTheTitleSlotOutsideOneToNine)
{
    const struct {
        int item;
        const char* label;
        const char* command;
    } cases[] = {{1, "menu_1", "xmenu_1"}, {9, "menu_9", "xmenu_9"}, {0, "menu_0", "xmenu_0"},
                 {10, "menu_0", "xmenu_0"}, {-3, "menu_0", "xmenu_0"}};
    for (const auto& c : cases) {
        const char* label;
        const char* command;
        MenuScript_ItemCvars(c.item, &label, &command);
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(command, c.command);
    }
}

TEST_F(MenuScript, DrawingPlacesEverythingByTheScale)
{
    RunText("menu_0 Title; additem A \"note a\"; additem B \"note b\"; menu_select 2");
    MenuScript_Draw();
    // Background, title, nine label lines, then the selected label and its marker. The entries are
    // therefore 0, 1, 2 to 10, 11 and 12, and label k sits at index 1 + k.
    ASSERT_EQ(drawn.size(), 1u + 1 + 9 + 2);
    const Drawn& pic = drawn[0];
    EXPECT_EQ(pic.kind, 'p');
    EXPECT_EQ(pic.text, "gfx/menu.tga");
    EXPECT_EQ(pic.size_or_width, 320);
    EXPECT_EQ(pic.height, 205);
    EXPECT_FLOAT_EQ(pic.alpha, 0.9f);

    EXPECT_EQ(drawn[1].text, "Title");
    EXPECT_EQ(drawn[1].x, 65);
    EXPECT_EQ(drawn[1].y, 20);
    EXPECT_EQ(drawn[1].size_or_width, 8);
    EXPECT_EQ(drawn[1].red, 0.5f);
    for (int k = 1; k <= 9; k++) {
        SCOPED_TRACE(k);
        // Lines are 12 apart and one is left blank under the title at 20, so label 1 is at 44 and
        // label 2 at 56. Empty labels are drawn too, which keeps these indexes fixed.
        EXPECT_EQ(drawn[1 + k].y, 20 + 12 * (k + 1));
        EXPECT_EQ(drawn[1 + k].green, 1);
        EXPECT_EQ(drawn[1 + k].red, 0.4f);
    }
    EXPECT_EQ(drawn[3].text, "B");
    // The selected label again in white, and the marker to its left, on the label's line.
    EXPECT_EQ(drawn[11].text, "B");
    EXPECT_EQ(drawn[11].y, drawn[3].y);
    EXPECT_EQ(drawn[11].red, 1);
    EXPECT_EQ(drawn[12].text, std::string(1, char(MENUSCRIPT_MARKER_GLYPH)));
    // The marker sits one character size, 8 at this scale, left of the label column, at 57.
    EXPECT_EQ(drawn[12].x, 65 - 8);
}

TEST_F(MenuScript, DrawingSkipsWhatIsNotThere)
{
    struct Case {
        const char* setup;
        size_t want_count;
        char want_first;
        float want_x;
    };
    // Ten entries are the title and nine labels; a background adds one, a selection two. A want_x
    // of -1 leaves the position unchecked for the huge scale, where only the number of calls
    // matters.
    const Case cases[] = {
        {"menu_mode 0", 0, 0, 0},
        {"menu_image \"\"", 10, 't', 65},
        {"menu_image gfx/nothere.tga", 10, 't', 65},
        {"menu_image gfx/menu.tga; menu_scale 1", 11, 'p', 32},
        {"menu_image \"\"; menu_select 7.5", 12, 't', 65},
        {"menu_image \"\"; menu_select 1e30; menu_scale 1e30", 12, 't', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // The image is not reset here and carries over from case to case, so each case that draws
        // anything names its own.
        RunText("menu_mode 1; menu_scale 2; menu_select 0");
        RunText(c.setup);
        drawn.clear();
        MenuScript_Draw();
        ASSERT_EQ(drawn.size(), c.want_count);
        // Nothing was recorded, so there is no drawn[0] to look at.
        if (!c.want_count)
            continue;
        EXPECT_EQ(drawn[0].kind, c.want_first);
        if (c.want_x >= 0) {
            // The title follows the picture if there is one, and otherwise comes first.
            EXPECT_EQ(drawn[drawn[0].kind == 'p' ? 1 : 0].x, c.want_x);
        }
    }
}

TEST_F(MenuScript, ABackgroundThatIsNoPictureIsOneMessageNotTheEnd)
{
    // The background exists but is not a picture this engine can make: every frame skips it,
    // and the console says so once.
    Console_Wipe_f();
    // Text is still recorded, but pictures go through the real drawer, which has to cope with the
    // file's contents.
    menuscript_drawer = {RecordText, MenuScript_DrawPicture};
    for (int frame = 0; frame < 3; frame++)
        MenuScript_Draw();
    EXPECT_EQ(Count(Core_ConsoleText("|"), "gfx/menu.tga"), 1u) << Core_ConsoleText("|");
    // Selection is 0, so no frame adds a highlighted label or marker to its ten text calls.
    EXPECT_EQ(drawn.size(), 3 * 10u);  // title and labels, every frame
}

}  // namespace
