// Cvar scripting commands (see cvarscript.h).
// Every number a script hands in is narrowed with saturation: a value beyond the int range
// becomes the nearest int and NaN becomes 0, so "inc", "mov", "accum" and friends never
// convert out of range. "concat", "combobox" and "showvar" build their texts in fixed
// buffers and cut what does not fit.
#include "foundation/cvarscript.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/hooks.h"

namespace {

// Results of "%d" and "%f", with room to spare.
constexpr int SCRIPT_NUMBER_TEXT = 128;

// The text buffer shared by "concat" and "combobox".
char script_text[CVARSCRIPT_TEXT_SIZE];

// The name "trigger" is looking for while the entities are visited.
const char* trigger_name;

}  // namespace

// The value is scaled to ten knob places, 0 to 9, each a tenth of maximum wide: 30 on a scale of
// 100 gives 30 / 10, so the knob sits at index 3. Values below zero stay at index 0 and full scale
// shares index 9 with the last tenth. The text is static, so the next call overwrites it; a caller
// that keeps it must copy it first.
const char* Menu_SliderString(float maximum, float value)
{
    static char text[11];
    // The whole bar is rebuilt on every call, because the previous call left its knob somewhere in
    // the buffer.
    text[0] = (char)128;
    for (int i = 1; i <= 8; i++)
        text[i] = (char)129;
    text[9] = (char)130;
    text[10] = 0;
    // A scale of zero, a NaN or an infinity puts the knob at an end instead of converting an
    // out-of-range float to an int.
    double position = (double)value / ((double)maximum / 10.0);
    int k;
    // The test is negated so that NaN, which fails every comparison, lands here too: 0 on a scale
    // of 0 gives k = 0, while 5 on a scale of 0 is infinite and gives k = 9.
    if (!(position >= 0))
        k = 0;
    else if (position >= 9)
        k = 9;
    else
        k = (int)position;
    // The knob replaces a byte instead of being inserted, so the length stays ten; at 0 or 9 it
    // covers an end piece.
    text[k] = (char)131;
    return text;
}

// Rounds toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Converting a double outside the int
// range is undefined in C++, so the three tests must come before the cast. NaN needs its own test,
// since it would fail both range comparisons and reach the cast.
static int Script_Truncate(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return (int)value;
}

static void Script_NotFound(const char* name) {
    Console_Printf("'%s' or not found\n", name);
}

// The cvar named by argument `index`; null, with the message, when there is none.
static ConsoleVar* Script_ArgCvar(int index) {
    ConsoleVar* var = Cvar_Lookup(Cmd_ArgAt(index));
    if (!var)
        Script_NotFound(Cmd_ArgAt(index));
    return var;
}

// The value of a cvar of that name, else the argument read as a number (0 when it is none).
static double Script_Number(const char* argument) {
    // The name search comes first, so a cvar that happens to be called "5" wins over the literal
    // 5.
    ConsoleVar* var = Cvar_Lookup(argument);
    if (var)
        return var->value;
    return Cvar_PlainDecimal(argument);
}

// Writes the result to the target and to `temp2`.
static void Script_StoreResult(const char* target, const char* text) {
    Cvar_Assign(target, text, 0);
    Cvar_Assign("temp2", text, 0);
}

static void Script_StoreInt(const char* target, int value) {
    char text[SCRIPT_NUMBER_TEXT];
    snprintf(text, sizeof(text), "%d", value);
    Script_StoreResult(target, text);
}

// Results get six decimals, so 3.5 is stored as "3.500000" and anything smaller than half a
// millionth as zero. The longest finite result is a product of two floats, about 1.2e77, which
// takes 86 characters with its sign and decimals and so fits the buffer.
static void Script_StoreFloat(const char* target, double value) {
    char text[SCRIPT_NUMBER_TEXT];
    snprintf(text, sizeof(text), "%f", value);
    Script_StoreResult(target, text);
}

// ---------------------------------------------------------------------------------------

static void Script_Comment_f() {
}

// The tokens are joined again with one space after each, so the original spacing between them is
// not kept.
static void Script_DevEcho_f() {
    for (int i = 1; i < Cmd_ArgCount(); i++)
        Console_DevPrintf("%s ", Cmd_ArgAt(i));
    Console_DevPrintf("\n");
}

// The argument count picks the path: two arguments go through Cvar_SetOrCreate, a third is read as
// a flag and goes through Cvar_Assign. An unquoted value of two words is therefore taken as value
// and flag: "set x a b" is refused because b is no flag.
static void Script_Set_f() {
    int argc = Cmd_ArgCount();
    if (argc == 3) {
        Cvar_SetOrCreate(Cmd_ArgAt(1), Cmd_ArgAt(2));
        return;
    }
    if (argc == 4) {
        const char* flag = Cmd_ArgAt(3);
        int flags;
        if (!strcmp(flag, "a")) {
            flags = CVAR_FLAG_ARCHIVE;
        } else if (!strcmp(flag, "s")) {
            flags = CVAR_FLAG_SERVER;
        } else {
            // An unknown flag returns before anything is written, so the cvar keeps its old text.
            Console_Printf("flags can only be 'a' or 's'\n");
            return;
        }
        Cvar_Assign(Cmd_ArgAt(1), Cmd_ArgAt(2), flags);
        return;
    }
    Console_Printf("usage: set <variable> <value> [a|s] : flag a archives it, s makes it a "
                   "server variable\n");
}

static void Script_Inc_f() {
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: inc <variable>\n");
        return;
    }
    ConsoleVar* var = Cvar_Lookup(Cmd_ArgAt(1));
    if (!var) {
        Console_Printf("'%s' not found\n", Cmd_ArgAt(1));
        return;
    }
    // The sum is made in double and truncated afterwards: 2.7 becomes 3.7 and is stored as "3". A
    // cvar already at or above the int limit stays at 2147483647 instead of wrapping round.
    Script_StoreInt(var->name, Script_Truncate((double)var->value + 1.0));
}

static void Script_Dec_f() {
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: dec <variable>\n");
        return;
    }
    ConsoleVar* var = Cvar_Lookup(Cmd_ArgAt(1));
    if (!var) {
        Console_Printf("'%s' not found\n", Cmd_ArgAt(1));
        return;
    }
    // A value of exactly zero stays 0, so counting down from a positive whole number stops there:
    // 2, 1, 0, 0. Negative values are still lowered, -1 to -2.
    int result = var->value == 0.0f ? 0 : Script_Truncate((double)var->value - 1.0);
    Script_StoreInt(var->name, result);
}

static void Script_Mov_f() {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("usage: mov <dst> <src>\n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    ConsoleVar* src = Script_ArgCvar(2);
    if (!src)
        return;
    // The source must be an existing cvar, as Script_ArgCvar accepts no literal here, and its
    // fraction is lost: 2.9 is stored as "2".
    Script_StoreInt(dst->name, Script_Truncate(src->value));
}

static void Script_Add_f() {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("usage: add <dst> <src>\n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    // Only the target has to exist; the source may be a cvar or a literal. The result is stored as
    // a float text, so 1 plus 1 gives "2.000000" where "inc" would give "2".
    Script_StoreFloat(dst->name, (double)dst->value + Script_Number(Cmd_ArgAt(2)));
}

static void Script_Mul_f() {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("usage: mul <dst> <src>\n");
        Console_Printf("       mul <dst> <value>\n");
        Console_Printf(" will be <dst> = <dst> * <src> \n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    // Both factors are read before the target is written, so naming the same cvar twice squares
    // it.
    Script_StoreFloat(dst->name, (double)dst->value * Script_Number(Cmd_ArgAt(2)));
}

static void Script_Bound_f() {
    int argc = Cmd_ArgCount();
    if (argc < 2) {
        Console_Printf("usage: bound <cvar> <min> <max>\n");
        Console_Printf("       bound <cvar> <min>\n");
        Console_Printf("       bound <cvar>\n");
        Console_Printf(" Default <max> is 8192, default <min> is 0\n");
        return;
    }
    ConsoleVar* var = Script_ArgCvar(1);
    if (!var)
        return;
    double low = argc > 2 ? Script_Number(Cmd_ArgAt(2)) : 0.0;
    double high = argc > 3 ? Script_Number(Cmd_ArgAt(3)) : 8192.0;
    double value = var->value;
    // The lower bound is tested first and ends the choice, so with a minimum of 10 and a maximum
    // of 5 a value of 3 becomes 10 and a value of 20 becomes 5.
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    // The result is stored even when the value was already in range, so "50" turns into
    // "50.000000" and `temp2` is updated as well.
    Script_StoreFloat(var->name, value);
}

// "accum" and "reset": the bit number is taken modulo 32 (a negative one too, so the shift
// is always 0..31).
static void Script_ChangeBit(const char* usage, int set) {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("%s", usage);
        return;
    }
    ConsoleVar* var = Script_ArgCvar(1);
    if (!var)
        return;
    // The remainder of a negative number is negative in C++, hence the added 32 and the second
    // modulo: -1 gives 31, and 33 gives 1.
    int bit = ((Script_Truncate(Script_Number(Cmd_ArgAt(2))) % 32) + 32) % 32;
    // The work is done on unsigned bits so that shifting into bit 31 is well defined. Stored as an
    // int again, that bit shows as the sign: setting bit 31 of 0 gives -2147483648.
    uint32_t bits = (uint32_t)Script_Truncate(var->value);
    if (set)
        bits |= 1u << bit;
    else
        bits &= ~(1u << bit);
    Script_StoreInt(var->name, (int)bits);
}

static void Script_Accum_f() {
    Script_ChangeBit("usage: accum <dst> <bit>\n", 1);
}

static void Script_Reset_f() {
    Script_ChangeBit("usage: reset <dst> <bit>\n", 0);
}

static void Script_Slider_f() {
    int argc = Cmd_ArgCount();
    if (argc < 2) {
        Console_Printf("usage: slider <cvar dst> <cvar value> <max>\n");
        Console_Printf("       slider <cvar dst> <cvar value>\n");
        Console_Printf("       slider <cvar dst>\n");
        Console_Printf(" max default is 10, <cvar value> default is <cvar dst>\n");
        return;
    }
    // With a value argument the target is not looked up here. Without one the target supplies the
    // value, so it must exist, and its number is then replaced by the slider text.
    double value;
    if (argc > 2) {
        value = Script_Number(Cmd_ArgAt(2));
    } else {
        ConsoleVar* dst = Cvar_Lookup(Cmd_ArgAt(1));
        if (!dst) {
            Script_NotFound(Cmd_ArgAt(1));
            return;
        }
        value = dst->value;
    }
    double maximum = argc > 3 ? Script_Number(Cmd_ArgAt(3)) : 10.0;
    Cvar_Assign(Cmd_ArgAt(1), Menu_SliderString((float)maximum, (float)value), 0);
}

// Picks one item from a list separated by '!', counting from 0, and turns each '_' in it into a
// space: "low!mid_range!high" with index 1 gives "mid range". The list is the text of a cvar of
// that name, or else the argument itself.
static void Script_Combobox_f() {
    int argc = Cmd_ArgCount();
    if (argc != 3 && argc != 4) {
        Console_Printf("usage: combobox <cvar dst> <cvar string> <cvar index>\n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    ConsoleVar* list_var = Cvar_Lookup(Cmd_ArgAt(2));
    const char* list = list_var ? list_var->text : Cmd_ArgAt(2);
    double index = argc == 4 ? Script_Number(Cmd_ArgAt(3)) : 0.0;

    int length = 0;
    int item = 0;
    for (const char* p = list; *p; p++) {
        if (*p == '!') {
            item++;
            continue;
        }
        // The index is compared as a double without truncation, so a negative, fractional or too
        // large index matches no item and the result is an empty text. The length test keeps one
        // byte for the terminator.
        if (item != index || length >= CVARSCRIPT_TEXT_SIZE - 1)
            continue;
        script_text[length++] = *p == '_' ? ' ' : *p;
    }
    script_text[length] = 0;
    Cvar_Assign(dst->name, script_text, 0);
}

static void Script_ShowVar_f() {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("usage: showvar <cvar dst> <cvar from>\n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    ConsoleVar* src = Script_ArgCvar(2);
    if (!src)
        return;
    // "%g" keeps six significant digits and drops trailing zeros, so a cvar volume at 0.5 gives
    // "volume 0.5" and 1234567 is shown as 1.23457e+06.
    snprintf(script_text, sizeof(script_text), "%s %g", src->name, src->value);
    Cvar_Assign(dst->name, script_text, 0);
}

static void Script_Concat_f() {
    if (Cmd_ArgCount() != 3) {
        Console_Printf("usage: concat <cvar dst> <cvar value>\n");
        Console_Printf("       concat <cvar dst> <string literal>\n");
        return;
    }
    ConsoleVar* dst = Script_ArgCvar(1);
    if (!dst)
        return;
    ConsoleVar* src = Cvar_Lookup(Cmd_ArgAt(2));
    // The joined text is built in a buffer of its own before the target is assigned, so a cvar can
    // be appended to itself.
    snprintf(script_text, sizeof(script_text), "%s%s", dst->text, src ? src->text : Cmd_ArgAt(2));
    Cvar_Assign(dst->name, script_text, 0);
}

// With two names it records the link and copies nothing; with one name it pushes that cvar's
// current text to the linked one. The link runs one way, from org to reflex.
static void Script_Link_f() {
    int argc = Cmd_ArgCount();
    if (argc == 2) {
        ConsoleVar* org = Cvar_Lookup(Cmd_ArgAt(1));
        if (!org) {
            Script_NotFound(Cmd_ArgAt(1));
            return;
        }
        if (org->link)
            Cvar_Set(org->link->name, org->text);
        return;
    }
    if (argc == 3) {
        ConsoleVar* org = Cvar_Lookup(Cmd_ArgAt(1));
        if (!org) {
            Script_NotFound(Cmd_ArgAt(1));
            return;
        }
        ConsoleVar* reflex = Cvar_Lookup(Cmd_ArgAt(2));
        if (!reflex) {
            Script_NotFound(Cmd_ArgAt(2));
            return;
        }
        org->link = reflex;
        return;
    }
    Console_Printf("usage: link <cvar org> <cvar reflex>\n");
    Console_Printf("       link <cvar to actualize>\n");
    if (!Cvar_Lookup(Cmd_ArgAt(1)))
        Script_NotFound(Cmd_ArgAt(1));
}

// The visitor receives only a number and a name, so the wanted name reaches it through
// trigger_name, which must be set before the visit starts. It cannot stop the walk, so every
// visited entity with a matching name is handled. "Touch!" is added when the touch hook exists and
// returns nonzero.
static void Script_TriggerVisit(int number, const char* targetname) {
    if (strcmp(targetname, trigger_name))
        return;
    if (host_hooks.touch_as_host_player && host_hooks.touch_as_host_player(number))
        Console_Printf("%d:%s Touch!\n", number, targetname);
    else
        Console_Printf("%d:%s\n", number, targetname);
}

static void Script_Trigger_f() {
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: trigger <trig> \n");
        return;
    }
    // Only a local server's entities: the hook visits none without an active one.
    if (!host_hooks.for_each_target_name)
        return;
    // A copy: the touch functions run in between, and the argument lives only as long as
    // the current line.
    static char name[CMD_LINE_SIZE];
    snprintf(name, sizeof(name), "%s", Cmd_ArgAt(1));
    trigger_name = name;
    host_hooks.for_each_target_name(Script_TriggerVisit);
    // Outside a visit the pointer is null, so Script_TriggerVisit may be handed to the hook from
    // this function only.
    trigger_name = nullptr;
}

static void Script_TriggerListVisit(int number, const char* targetname) {
    Console_Printf("%d:%s\n", number, targetname);
}

// Walks the same entities as "trigger" but only prints them, without touching any, which shows the
// names that "trigger" can be given.
static void Script_TriggerList_f() {
    if (host_hooks.for_each_target_name)
        host_hooks.for_each_target_name(Script_TriggerListVisit);
}

static void Script_Toggle_f() {
    int argc = Cmd_ArgCount();
    if (argc != 2 && argc != 3) {
        Console_Printf("toggle <cvar> : toggle cvar\n");
        return;
    }
    const char* name = Cmd_ArgAt(1);
    ConsoleVar* var = Cvar_Lookup(name);
    // A missing cvar counts as 0, so its first toggle asks Cvar_Set for 1.
    double value = var ? var->value : 0.0;
    if (argc == 2) {
        Cvar_Set(name, value != 0.0 ? "0" : "1");
        return;
    }
    // With a limit the value steps up by one and wraps to 0 once it would pass the limit: a limit
    // of 2 gives 0, 1, 2, 0. The limit itself may be a cvar's name.
    double next = value + 1.0;
    if (next > Script_Number(Cmd_ArgAt(2)))
        next = 0.0;
    char text[SCRIPT_NUMBER_TEXT];
    snprintf(text, sizeof(text), "%f", next);
    Cvar_Set(name, text);
}

static void Script_ToggleText_f() {
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: toggletext <cvar>\n");
        return;
    }
    ConsoleVar* var = Script_ArgCvar(1);
    if (!var)
        return;
    // The bytes are switched in place, so this works on a local copy, cut to 999 characters, and
    // not on the text the registry owns.
    char copy[CVARSCRIPT_TOGGLETEXT_SIZE];
    snprintf(copy, sizeof(copy), "%s", var->text);
    char* end = copy + strlen(copy);
    // The first byte decides for the whole text. Read as signed, bytes from 128 up are negative
    // and go to Cvar_RemoveHighBit, as does anything up to 64, digits and an empty text included;
    // a text starting with 'A' (65) goes to Cvar_AddHighBit.
    if ((signed char)copy[0] > 64)
        Cvar_AddHighBit(copy, end);
    else
        Cvar_RemoveHighBit(copy, end);
    Cvar_Assign(var->name, copy, 0);
}

static void Script_BindDefault_f() {
    if (Cmd_ArgCount() != 2) {
        Console_Printf("usage: bindefault <default builtin profile>\n");
        Console_Printf("\tknow bindprofiles: menu, hux\n");
        return;
    }
    const char* profile = Cmd_ArgAt(1);
    if (!strcmp(profile, "menu")) {
        Cbuf_AddText("bind [ menu_up;bind ] menu_down;bind enter menu_exec\n");
    } else if (!strcmp(profile, "hux")) {
        // The profile starts by queueing "bindefault menu", so this command runs again from the
        // buffer and the menu keys are bound before the ones listed here.
        Cbuf_AddText("bindefault menu;bind s \"impulse 10\";bind a +moveleft;bind f +moveright\n"
                     ";sensitivity 44;bind SPACE +jump;bind MOUSE1 +forward;bind MOUSE2 +back;"
                     "bind ` toggleconsole\n");
    } else if (!strcmp(profile, "impulses")) {
        Cbuf_AddText("bind 1 \"impulse 1\";bind 2 \"impulse 2\";bind 3 \"impulse 3\";"
                     "bind 4 \"impulse 4\";bind 5 \"impulse 5\";bind 6 \"impulse 6\";"
                     "bind 7 \"impulse 7\";bind 8 \"impulse 8\";bind 9 \"impulse 9\";"
                     "bind 0 \"impulse 10\";");
    } else {
        Console_Printf("unknow '%s' bindefault\n", profile);
    }
}

static void Script_Eval_f() {
}

// The handlers are static, so scripts reach them only through the names registered here.
// "cvarlist" is the one entry whose handler belongs to the cvar module, and "#" maps to an empty
// function, so its arguments are ignored.
void Cvar_RegisterScriptCommands() {
    Cmd_AddCommand("#", Script_Comment_f);
    Cmd_AddCommand("decho", Script_DevEcho_f);
    Cmd_AddCommand("set", Script_Set_f);
    Cmd_AddCommand("dec", Script_Dec_f);
    Cmd_AddCommand("mov", Script_Mov_f);
    Cmd_AddCommand("inc", Script_Inc_f);
    Cmd_AddCommand("add", Script_Add_f);
    Cmd_AddCommand("mul", Script_Mul_f);
    Cmd_AddCommand("bound", Script_Bound_f);
    Cmd_AddCommand("concat", Script_Concat_f);
    Cmd_AddCommand("showvar", Script_ShowVar_f);
    Cmd_AddCommand("link", Script_Link_f);
    Cmd_AddCommand("accum", Script_Accum_f);
    Cmd_AddCommand("reset", Script_Reset_f);
    Cmd_AddCommand("trigger", Script_Trigger_f);
    Cmd_AddCommand("triggerlist", Script_TriggerList_f);
    Cmd_AddCommand("toggle", Script_Toggle_f);
    Cmd_AddCommand("toggletext", Script_ToggleText_f);
    Cmd_AddCommand("slider", Script_Slider_f);
    Cmd_AddCommand("combobox", Script_Combobox_f);
    Cmd_AddCommand("cvarlist", Cvar_PrintAll_f);
    Cmd_AddCommand("bindefault", Script_BindDefault_f);
    Cmd_AddCommand("eval", Script_Eval_f);
}
