// Keys: names and numbers, the binding commands, what a key press and release queue, console
// line editing with history, completion and paste, the chat line, and the "bind" lines of
// "config.cfg" read back by "exec" without turning into extra commands.
#include "client/keys.h"
#include "tests/core_fixture.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/zone.h"
#include "platform/clipboard.h"
#include "render/gl_screen.h"
#include "render/vid.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every line the recording commands ran, as "name args".
std::vector<std::string> ran;
void Record_f()
{
    ran.push_back(Core_CommandLine());
}

ConsoleVar sv_one = {"sv_one", "1"};
ConsoleVar sv_two = {"sv_two", "2"};
ConsoleVar zz_var = {"zz_var", "0"};

class Keys : public testing::Test {
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            started = true;
            CoreSetup setup;
            setup.host_vars = false;
            Core_Start(setup);
            Keys_Startup();
            for (const char* name : {"+forward", "-forward", "+attack", "-attack", "say", "say_team",
                                     "record", "impulse", "zzcmd"})
                Cmd_AddCommand(name, Record_f);
            Cvar_RegisterVariable(&sv_one);
            Cvar_RegisterVariable(&sv_two);
            Cvar_RegisterVariable(&zz_var);
        }
        Run("unbindall");
        Keys_ReleaseAll();
        key_event_gate = 0;
        key_dest = KEYDEST_GAME;
        key_insert = 0;
        console_fullscreen = 0;
        client_conn.state = CONN_CONNECTED;
        client_conn.playback = 0;
        chat_team = 0;
        chat_buffer[0] = 0;
        for (auto& line : key_lines)
            strcpy(line, "]");
        key_edit_line = 0;
        key_history_line = 0;
        key_linepos = 1;
        ran.clear();
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
    }

    static void Run(const char* text)
    {
        Cbuf_AddText(text);
        Cbuf_AddText("\n");
        Cbuf_ExecutePending();
    }

    // Presses and releases a key, then runs what it queued.
    static void Tap(int key)
    {
        Keys_HandleKey(key, 1);
        Keys_HandleKey(key, 0);
        Cbuf_ExecutePending();
    }

    static void Type(const char* text)
    {
        for (const char* p = text; *p; p++)
            Tap(static_cast<unsigned char>(*p));
    }

    static std::string EditLine() { return key_lines[key_edit_line]; }

    // The console rows printed since the test began, blank rows left out.
    static std::string Printed()
    {
        std::string text;
        for (int back = console_lines - 1; back >= 0; back--) {
            const int row = ((console_current - back) % console_lines + console_lines) % console_lines;
            std::string line(console_text + size_t(row) * console_linewidth, size_t(console_linewidth));
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty())
                text += line + "\n";
        }
        return text;
    }
};

TEST_F(Keys, NamesAndNumbers)
{
    const struct {
        const char* name;
        int number;
    } names[] = {
        {"TAB", 9}, {"tab", 9}, {"Escape", 27}, {"SPACE", 32}, {"BACKSPACE", 127}, {"F1", 135},
        {"f12", 146}, {"MOUSE1", 200}, {"JOY4", 206}, {"AUX1", 207}, {"aux32", 238},
        {"KP_NUMLCK", 153}, {"KP_7", 157}, {"kp_enter", 167}, {"KP_DOT", 169}, {"PAUSE", 255},
        {"MWHEELUP", 239}, {"MWHEELDOWN", 240}, {"SEMICOLON", 59}, {"a", 97}, {"A", 65},
        {";", 59}, {"", -1}, {nullptr, -1}, {"F13", -1}, {"AUX33", -1}, {"TABS", -1},
    };
    for (const auto& c : names)
        EXPECT_EQ(Keys_NumberOfName(c.name), c.number) << (c.name ? c.name : "(null)");

    const struct {
        int number;
        const char* name;
    } numbers[] = {
        {-1, "<KEY NOT FOUND>"}, {59, ";"}, {97, "a"}, {126, "~"}, {32, "SPACE"},
        {127, "BACKSPACE"}, {153, "NUMLOCK"}, {157, "KP_HOME"}, {169, "KP_DEL"}, {146, "F12"},
        {238, "AUX32"}, {1, "<UNKNOWN KEYNUM>"}, {250, "<UNKNOWN KEYNUM>"}, {300, "<UNKNOWN KEYNUM>"},
    };
    for (const auto& c : numbers)
        EXPECT_STREQ(Keys_NameOfKey(c.number), c.name) << c.number;
    // Two names are held at once (the key menu shows a first and a second key).
    const char* first = Keys_NameOfKey('x');
    const char* second = Keys_NameOfKey('y');
    EXPECT_STREQ(first, "x");
    EXPECT_STREQ(second, "y");
}

TEST_F(Keys, BindingCommands)
{
    const struct {
        const char* line;
        const char* printed;  // "" for nothing
    } cases[] = {
        {"bind", "bind <key> [command] : attach a command to a key\n"},
        {"bind a b c", "bind <key> [command] : attach a command to a key\n"},
        {"bind nosuchkey +forward", "\"nosuchkey\" isn't a valid key\n"},
        {"bind k", "\"k\" is not bound\n"},
        {"bind TAB +showscores", ""},
        {"bind tab", "\"tab\" = \"+showscores\"\n"},
        {"bind kp_7 \"say hi\"", ""},
        {"bind KP_HOME", "\"KP_HOME\" = \"say hi\"\n"},
        {"unbind", "unbind <key> : remove commands from a key\n"},
        {"unbind tab x", "unbind <key> : remove commands from a key\n"},
        {"unbind nosuchkey", "\"nosuchkey\" isn't a valid key\n"},
        {"unbind Tab", ""},
        {"bind tab", "\"tab\" is not bound\n"},
        // The bindings are listed by no command of their own.
        {"bindlist", "Unknown command \"bindlist\"\n"},
    };
    for (const auto& c : cases) {
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        Run(c.line);
        EXPECT_EQ(Printed(), c.printed) << c.line;
    }
    EXPECT_STREQ(Keys_BindingOf(K_TAB), "");
    EXPECT_STREQ(Keys_BindingOf(K_KP_HOME), "say hi");

    Run("bind W record");
    EXPECT_STREQ(Keys_BindingOf('W'), "record");
    EXPECT_EQ(Keys_BindingOf('w'), nullptr);
    Run("unbindall");
    EXPECT_STREQ(Keys_BindingOf(K_KP_HOME), "");
    EXPECT_STREQ(Keys_BindingOf('W'), "");
}

TEST_F(Keys, PlusBindingQueuesPressAndReleaseWithTheKeyNumber)
{
    Run("bind w +forward");
    Keys_HandleKey('w', 1);
    Keys_HandleKey('w', 1);  // held: the repeat is dropped
    Cbuf_ExecutePending();
    // The console opens while the key is held; the release still reaches the binding.
    key_dest = KEYDEST_CONSOLE;
    Keys_HandleKey('w', 0);
    Cbuf_ExecutePending();
    EXPECT_EQ(ran, (std::vector<std::string>{"+forward 119", "-forward 119"}));
    EXPECT_EQ(EditLine(), "]") << "the release types nothing";

    // A plain binding runs once per press and nothing on release; an emptied one runs nothing.
    ran.clear();
    key_dest = KEYDEST_GAME;
    Run("bind MOUSE1 \"impulse 7\"");
    Tap(K_MOUSE1);
    Run("unbind MOUSE1");
    Tap(K_MOUSE1);
    EXPECT_EQ(ran, (std::vector<std::string>{"impulse 7"}));
}

TEST_F(Keys, WhereAPressGoesByKeyDestination)
{
    Run("bind x \"impulse 1\"");
    Run("bind F1 \"impulse 2\"");
    Run("bind ` \"impulse 3\"");
    const struct {
        KeyDestination dest;
        int fullscreen;
        int key;
        const char* ran;  // "" when the key edits a line instead
    } cases[] = {
        {KEYDEST_GAME, 0, 'x', "impulse 1"},
        {KEYDEST_GAME, 1, 'x', ""},
        {KEYDEST_GAME, 1, K_F1, "impulse 2"},
        {KEYDEST_CONSOLE, 0, 'x', ""},
        {KEYDEST_CONSOLE, 0, '`', "impulse 3"},
        {KEYDEST_CONSOLE, 0, K_F1, "impulse 2"},
        {KEYDEST_MENU, 0, 'x', ""},
        {KEYDEST_MENU, 0, K_F1, "impulse 2"},
        {KEYDEST_CHAT, 0, 'x', ""},
        {KEYDEST_CHAT, 0, K_F1, ""},
    };
    for (const auto& c : cases) {
        ran.clear();
        key_dest = c.dest;
        console_fullscreen = c.fullscreen;
        Tap(c.key);
        EXPECT_EQ(ran.empty() ? "" : ran[0], std::string(c.ran)) << c.dest << " key " << c.key;
    }
    EXPECT_EQ(EditLine(), "]xx") << "typed from the full-screen game and from the console";
    EXPECT_STREQ(chat_buffer, "x");
}

TEST_F(Keys, BadKeyNumbersAndTheEventGate)
{
    Run("bind w +forward");
    for (int key : {-1, 256, 1000000, -2147483647})
        Keys_HandleKey(key, 1);
    Cbuf_ExecutePending();
    EXPECT_TRUE(ran.empty());

    // The modal question swallows the one key that answers it, but sees which key it was.
    key_event_gate = -1;
    Keys_HandleKey('w', 1);
    EXPECT_EQ(key_last_pressed, 'w');
    Keys_HandleKey('w', 0);
    Tap('w');
    EXPECT_EQ(ran, (std::vector<std::string>{"-forward 119", "+forward 119", "-forward 119"}));
}

TEST_F(Keys, ConsoleLineEditing)
{
    const struct {
        const char* line;
        int cursor;
        int insert;
        std::vector<int> keys;
        const char* after;
        int after_cursor;
    } cases[] = {
        {"]", 1, 0, {'a', 'b', 'c'}, "]abc", 4},
        {"]abc", 2, 0, {'a'}, "]aac", 3},
        {"]abc", 2, 1, {'x'}, "]axbc", 3},
        {"]abc", 4, 0, {K_BACKSPACE}, "]ab", 3},
        {"]abc", 1, 0, {K_BACKSPACE}, "]abc", 1},
        {"]abc", 2, 0, {K_DEL}, "]ac", 2},
        {"]abc", 4, 0, {K_DEL}, "]abc", 4},
        {"]abc", 2, 0, {K_LEFTARROW, K_LEFTARROW}, "]abc", 1},
        {"]abc", 2, 0, {K_RIGHTARROW, K_RIGHTARROW, K_RIGHTARROW}, "]abc", 4},
        {"]abc", 4, 0, {K_INS, 'd', K_LEFTARROW, 'e'}, "]abced", 5},
        {"]abc", 4, 0, {K_CTRL, 233}, "]abc", 4},
        // A cursor set past the end by someone else is brought back to the end.
        {"]ab", 40, 0, {'c'}, "]abc", 4},
    };
    for (const auto& c : cases) {
        strcpy(key_lines[key_edit_line], c.line);
        key_linepos = c.cursor;
        key_insert = c.insert;
        key_dest = KEYDEST_CONSOLE;
        for (int key : c.keys)
            Keys_ConsoleLineKey(key);
        EXPECT_EQ(EditLine(), c.after) << c.line << " cursor " << c.cursor;
        EXPECT_EQ(key_linepos, c.after_cursor) << c.line << " cursor " << c.cursor;
    }

    // A full line takes no more; inserting into it drops its last character.
    std::string full = "]" + std::string(254, 'a');
    strcpy(key_lines[key_edit_line], full.c_str());
    key_linepos = 255;
    key_insert = 0;
    Keys_ConsoleLineKey('b');
    EXPECT_EQ(EditLine(), full);
    key_linepos = 1;
    key_insert = 1;
    Keys_ConsoleLineKey('b');
    EXPECT_EQ(EditLine(), "]b" + std::string(253, 'a'));
}

TEST_F(Keys, EnterRunsTheLineAndTheArrowsWalkTheHistory)
{
    key_dest = KEYDEST_CONSOLE;
    Type("record one");
    Tap(K_ENTER);
    Type("record two");
    Tap(K_ENTER);
    EXPECT_EQ(ran, (std::vector<std::string>{"record one", "record two"}));
    EXPECT_NE(Printed().find("]record two\n"), std::string::npos);
    EXPECT_EQ(EditLine(), "]");

    Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]record two");
    EXPECT_EQ(key_linepos, 11);
    Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]record one");
    Tap(K_DOWNARROW);
    EXPECT_EQ(EditLine(), "]record two");
    Tap(K_DOWNARROW);
    EXPECT_EQ(key_linepos, 1) << "back on the edit line";

    // At the end of the line the right arrow copies the previous line's character there.
    strcpy(key_lines[key_edit_line], "]rec");
    key_linepos = 4;
    Tap(K_RIGHTARROW);
    Tap(K_RIGHTARROW);
    EXPECT_EQ(EditLine(), "]recor");
}

TEST_F(Keys, HistoryWrapsAroundAFullRing)
{
    key_dest = KEYDEST_CONSOLE;
    for (int i = 0; i < KEY_EDIT_LINES - 1; i++) {
        Type(("record l" + std::to_string(i)).c_str());
        Tap(K_ENTER);
    }
    ASSERT_EQ(key_edit_line, KEY_EDIT_LINES - 1);
    for (int i = 0; i < KEY_EDIT_LINES - 1; i++)
        Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]record l0");
    // One step further reaches the edit line at the ring's last index and wraps to the oldest.
    Tap(K_UPARROW);
    EXPECT_EQ(EditLine(), "]record l0");
    EXPECT_EQ(key_history_line, 0);
}

TEST_F(Keys, TabCompletesOrListsNames)
{
    Run("alias zzalias record");
    Run("alias zzcalias record");
    const struct {
        const char* typed;
        const char* line;         // the line after TAB
        std::vector<std::string> listed;  // texts the listing holds; none: nothing printed
    } cases[] = {
        {"unbinda", "]unbindall ", {}},
        {"sv_o", "]sv_one ", {}},
        {"nothing_matches", "]nothing_matches", {}},
        // One command and one cvar are two names: both are listed, and the aliases.
        {"zz", "]zz", {"1 possible command:\nzzcmd", "1 possible variable:\nzz_var", "2 possible aliases:\n"}},
        {"sv_", "]sv_", {"2 possible variables:\n", "sv_one", "sv_two"}},
        // Aliases are not counted against the listing: one command and one alias complete
        // to the alias.
        {"zzc", "]zzcalias ", {}},
        {"zza", "]zzalias ", {}},
    };
    for (const auto& c : cases) {
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        snprintf(key_lines[key_edit_line], KEY_LINE_SIZE, "]%s", c.typed);
        key_linepos = int(strlen(key_lines[key_edit_line]));
        Keys_ConsoleLineKey(K_TAB);
        EXPECT_EQ(EditLine(), c.line) << c.typed;
        for (const std::string& text : c.listed)
            EXPECT_NE(Printed().find(text), std::string::npos) << c.typed << ":\n" << Printed();
        if (c.listed.empty()) {
            EXPECT_EQ(Printed(), "") << c.typed;
        }
    }
}

TEST_F(Keys, ScrollbackStaysWithinTheRing)
{
    const int saved_height = vid_info.height;
    vid_info.height = 480;
    const int top = console_lines - 480 / 8 - 1;
    console_scrollback = 0;
    const struct {
        int key;
        int after;
    } steps[] = {{K_PGUP, 20}, {K_MWHEELUP, 40}, {K_PGDN, 38}, {K_END, 0}, {K_MWHEELDOWN, 0},
                 {K_HOME, top}, {K_PGUP, top}};
    for (const auto& s : steps) {
        Keys_ConsoleLineKey(s.key);
        EXPECT_EQ(console_scrollback, s.after) << s.key;
    }
    // A screen taller than the ring never scrolls back below the newest row.
    vid_info.height = 8 * (console_lines + 10);
    Keys_ConsoleLineKey(K_HOME);
    EXPECT_EQ(console_scrollback, 0);
    Keys_ConsoleLineKey(K_PGUP);
    EXPECT_EQ(console_scrollback, 0);
    vid_info.height = saved_height;
}

TEST_F(Keys, PasteTakesTheFirstLineOfTheClipboard)
{
    key_dest = KEYDEST_CONSOLE;
    Type("say ");
    Keys_HandleKey(K_CTRL, 1);
    // Without the video subsystem there is no clipboard: nothing happens.
    Tap('v');
    EXPECT_EQ(EditLine(), "]say ");

    // The window layer starts the video; here it is SDL's own headless display.
    if (!getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(Clipboard_SetText("hello\tthere\nquit\n"), 1);
    Tap('v');
    EXPECT_EQ(EditLine(), "]say hellothere");
    EXPECT_EQ(key_linepos, 15);
    // A long text is cut to what the line holds.
    ASSERT_EQ(Clipboard_SetText(std::string(400, 'z').c_str()), 1);
    Tap('V');
    EXPECT_EQ(EditLine().size(), size_t(KEY_LINE_SIZE - 1));
    EXPECT_EQ(key_linepos, KEY_LINE_SIZE - 1);
    Keys_HandleKey(K_CTRL, 0);
    Tap(K_ENTER);
    EXPECT_EQ(ran.size(), 1u) << "one line ran: the clipboard's second line is not a command";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Keys, ChatLineSaysItsTextAsOneQuotedArgument)
{
    key_dest = KEYDEST_CHAT;
    Type("hi \"there\";record");
    Tap(K_BACKSPACE);
    Tap(K_ENTER);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_STREQ(chat_buffer, "");
    EXPECT_EQ(ran, (std::vector<std::string>{"say hi there;recor"}));

    // Team chat typed into the chat line and the console line at once.
    ran.clear();
    key_dest = KEYDEST_CHAT_CONSOLE;
    chat_team = 1;
    Type("record x");
    Tap(K_ENTER);
    EXPECT_EQ(ran, (std::vector<std::string>{"say_team record x", "record x"}));

    // ESCAPE drops the text; the length stops at 240.
    key_dest = KEYDEST_CHAT;
    Type(std::string(300, 'q').c_str());
    EXPECT_EQ(strlen(chat_buffer), size_t(CHAT_MAX_LENGTH));
    Tap(K_ESCAPE);
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    EXPECT_STREQ(chat_buffer, "");
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(Keys, SavedBindingsReadBackByExecWithoutExtraCommands)
{
    Run("bind w +forward");
    Run("bind SEMICOLON \"impulse 9\"");
    Run("bind MOUSE1 +attack");
    Run("bind x \"impulse 1\"");
    Run("unbind x");
    Keys_Bind(K_F1, "say \"hi\";record\nrecord");
    Keys_Bind('"', "record");  // no name can carry this key between quotes
    Keys_Bind(250, "record");  // nor a number without a name

    TempDir dir;
    FILE* file = fopen(dir.file("config.cfg").c_str(), "w");
    ASSERT_NE(file, nullptr);
    Keys_SaveBindings(file);
    fclose(file);
    EXPECT_EQ(Test_ReadFile(dir.file("config.cfg")),
              "bind \";\" \"impulse 9\"\n"
              "bind \"w\" \"+forward\"\n"
              "bind \"F1\" \"say hi;recordrecord\"\n"
              "bind \"MOUSE1\" \"+attack\"\n");

    Run("unbindall");
    COM_AddSearchDir(dir.path().c_str());
    Run("exec config.cfg");
    EXPECT_TRUE(ran.empty()) << ran[0];
    EXPECT_STREQ(Keys_BindingOf(';'), "impulse 9");
    EXPECT_STREQ(Keys_BindingOf('w'), "+forward");
    EXPECT_STREQ(Keys_BindingOf(K_F1), "say hi;recordrecord");
    EXPECT_STREQ(Keys_BindingOf(K_MOUSE1), "+attack");
    EXPECT_STREQ(Keys_BindingOf('x'), "");
}

}  // namespace
