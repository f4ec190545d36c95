// Command buffer, commands and aliases (see cmd.h).
// The buffer holds queued text without a terminating zero; each frame it is cut into lines
// at ';' and newlines outside quotes, and each line is tokenized and run. Bounds chosen here:
// a buffered line of 1024 or more characters and an alias text that would not fit its 1024
// bytes are refused whole with a console message rather than cut (a cut command could do
// something its writer never asked for); completion listings are cut at their buffer.
// Putting text in front of the buffer never ends the process: when it does not fit, the new
// text is dropped with a message, and at most MAX_EXPANSIONS_PER_FRAME texts are put in front
// by aliases and scripts per frame, so `alias x "x;x"` drains instead of spinning.
#include "foundation/cmd.h"

#include <cstdio>
#include <cstring>

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/msg.h"
#include "foundation/sys.h"
#include "foundation/zone.h"

CommandOrigin cmd_origin = CMDORIGIN_LOCAL;

namespace {

// clc_command of the game protocol: a command line for the server to run.
constexpr int CLC_COMMAND = 4;

// Alias record (zone): the name is matched without regard to case when run and exactly when
// defined or removed.
struct AliasDef {
    AliasDef* next;
    char name[ALIAS_NAME_SIZE];
    char* value;
};

MessageBuffer cbuf_text;
int cbuf_yield;
int cbuf_expansions;        // texts put in front by aliases and scripts this frame
int cbuf_expansion_warned;  // the limit message was printed this frame
int cbuf_prepend_warned;    // the overflow message of a prepend was printed this frame

int cmd_argc;
char* cmd_argv[MAX_CMD_TOKENS];
const char* cmd_tail;
char* cmd_line;  // zone copy of the tokenized line; the tail points into it

CommandDef* cmd_functions;
AliasDef* cmd_aliases;

}  // namespace

// ---------------------------------------------------------------------------------------
// Command buffer

void Cbuf_Allocate() {
    SZ_Create(&cbuf_text, CBUF_SIZE);
}

int Cbuf_PendingSize() {
    return cbuf_text.cursize;
}

void Cbuf_AddText(const char* text) {
    int length = (int)strlen(text);
    if (length + cbuf_text.cursize >= cbuf_text.maxsize) {
        Console_Printf("Cbuf_AddText: overflow\n");
        return;
    }
    SZ_PutBytes(&cbuf_text, text, length);
}

void Cbuf_PrependText(const char* text) {
    int pending = cbuf_text.cursize;
    if (pending == 0) {
        Cbuf_AddText(text);
        return;
    }
    int length = (int)strlen(text);
    // Checked before anything moves: re-appending the pending text can then never overflow.
    if (length + pending >= cbuf_text.maxsize) {
        if (!cbuf_prepend_warned)
            Console_Printf("Cbuf_PrependText: overflow, %d bytes dropped\n", length);
        cbuf_prepend_warned = 1;
        return;
    }
    uint8_t* saved = (uint8_t*)Z_Malloc(pending);
    memcpy(saved, cbuf_text.data, pending);
    SZ_Reset(&cbuf_text);
    SZ_PutBytes(&cbuf_text, text, length);
    SZ_PutBytes(&cbuf_text, saved, pending);
    Z_Free(saved);
}

// Counts one text put in front of the buffer by a running command; 0 once this frame's
// allowance is used up (the caller then drops its text).
static int Cbuf_AllowExpansion(const char* what) {
    if (cbuf_expansions >= MAX_EXPANSIONS_PER_FRAME) {
        if (!cbuf_expansion_warned)
            Console_Printf("%s: more than %d alias or script expansions in one frame, dropped\n",
                           what, MAX_EXPANSIONS_PER_FRAME);
        cbuf_expansion_warned = 1;
        return 0;
    }
    cbuf_expansions++;
    return 1;
}

// Length of the first line of the pending text: it ends at a ';' or newline outside quotes,
// or at the end. A newline inside quotes becomes a blank. After a single quote, double
// quotes no longer count, and the other way round.
static int Cbuf_ScanLine(char* text, int size) {
    int double_quotes = 0;
    int single_quotes = 0;
    for (int i = 0; i < size; i++) {
        char c = text[i];
        if (c == '"' && single_quotes == 0)
            double_quotes++;
        else if (c == '\'' && double_quotes == 0)
            single_quotes++;
        int outside = !(double_quotes & 1) && !(single_quotes & 1);
        if (outside && (c == ';' || c == '\n'))
            return i;
        if (!outside && c == '\n')
            text[i] = ' ';
    }
    return size;
}

void Cbuf_ExecutePending() {
    cbuf_expansions = 0;
    cbuf_expansion_warned = 0;
    cbuf_prepend_warned = 0;
    while (cbuf_text.cursize > 0) {
        char* text = (char*)cbuf_text.data;
        int length = Cbuf_ScanLine(text, cbuf_text.cursize);

        // Local, so that a handler that runs the buffer itself cannot overwrite its caller's line.
        char line[CMD_LINE_SIZE];
        int too_long = length >= CMD_LINE_SIZE;
        if (!too_long) {
            memcpy(line, text, length);
            line[length] = 0;
        }

        // The line and the byte that ended it leave the buffer, whole even when refused.
        int consumed = length < cbuf_text.cursize ? length + 1 : length;
        cbuf_text.cursize -= consumed;
        memmove(text, text + consumed, cbuf_text.cursize);

        if (too_long)
            Console_Printf("Command line of %d characters is too long, dropped\n", length);
        else
            Cmd_RunLine(line, CMDORIGIN_LOCAL);

        if (cbuf_yield) {
            cbuf_yield = 0;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Tokens

static void Cmd_FreeTokens() {
    for (int i = 0; i < cmd_argc; i++) {
        Z_Free(cmd_argv[i]);
        cmd_argv[i] = nullptr;
    }
    cmd_argc = 0;
    if (cmd_line) {
        Z_Free(cmd_line);
        cmd_line = nullptr;
    }
}

// The line is tokenized from a copy of its own, so the tail stays valid until the next line
// whatever happens to the caller's text; the copy is made before the previous line is freed,
// so a handler may run one of its own arguments or its tail as the next line.
void Cmd_Tokenize(const char* text) {
    char* copy = text ? Cmd_StrDup(text) : nullptr;
    Cmd_FreeTokens();
    cmd_tail = nullptr;
    cmd_line = copy;
    if (!copy)
        return;
    text = copy;
    int quoted = 0;
    int single = 0;
    for (;;) {
        while (*text && (signed char)*text <= ' ' && *text != '\n')
            text++;
        char c = *text;
        if (c == '"') {
            if (!quoted) {
                quoted = 1;
                single = 0;
            } else if (!single) {
                quoted = 0;
            }
        } else if (c == '\'') {
            if (!quoted) {
                quoted = 1;
                single = 1;
            } else if (single) {
                quoted = 0;
                single = 0;
            }
        }
        if (c == '\n' && !(quoted && single))
            return;
        if (c == 0)
            return;
        if (cmd_argc == 1)
            cmd_tail = text;
        text = COM_NextToken(text);
        if (!text)
            return;
        if (cmd_argc < MAX_CMD_TOKENS)
            cmd_argv[cmd_argc++] = Cmd_StrDup(com_token_text);
    }
}

int Cmd_ArgCount() {
    return cmd_argc;
}

const char* Cmd_ArgAt(int index) {
    if (index < 0 || index >= cmd_argc)
        return "";
    return cmd_argv[index];
}

const char* Cmd_ArgsTail() {
    return cmd_tail;
}

char* Cmd_StrDup(const char* text) {
    int length = (int)strlen(text);
    char* copy = (char*)Z_Malloc(length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Running a line

static CommandDef* Cmd_FindCommandNoCase(const char* name) {
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!COM_CompareNoCase(name, cmd->name))
            return cmd;
    return nullptr;
}

void Cmd_RunLine(const char* text, CommandOrigin origin) {
    cmd_origin = origin;
    Cmd_Tokenize(text);
    if (cmd_argc == 0)
        return;
    const char* name = cmd_argv[0];

    CommandDef* cmd = Cmd_FindCommandNoCase(name);
    if (cmd) {
        if (cmd->handler)
            cmd->handler();
        else if (origin == CMDORIGIN_LOCAL)
            Cmd_RelayToServer();
        // A client's line is never passed on: the server would send it to the server its own
        // client is connected to, under the local player's name (or back to itself).
        return;
    }

    // An alias's text runs with local rights and a cvar set changes this server's settings:
    // neither is open to a line a connected client sent.
    if (origin == CMDORIGIN_CLIENT) {
        Console_DevPrintf("Unknown command \"%s\" from a client\n", name);
        return;
    }

    for (AliasDef* alias = cmd_aliases; alias; alias = alias->next) {
        if (!COM_CompareNoCase(name, alias->name)) {
            if (Cbuf_AllowExpansion(alias->name))
                Cbuf_PrependText(alias->value);
            return;
        }
    }

    if (!Cvar_ShowOrSet())
        Console_Printf("Unknown command \"%s\"\n", name);
}

// ---------------------------------------------------------------------------------------
// Registry

void Cmd_AddCommand(const char* name, CommandHandler handler) {
    if (host_initialized)
        SysWin_FatalError("Cmd_AddCommand after host_initialized");
    // The new command's name against the cvar registry.
    if (Cvar_GetString(name)[0]) {
        Console_Printf("Cmd_AddCommand: %s already defined as a var\n", name);
        return;
    }
    if (Cmd_IsDefined(name)) {
        Console_Printf("Cmd_AddCommand: %s already defined\n", name);
        return;
    }
    CommandDef* cmd = (CommandDef*)Hunk_AllocUnnamed(sizeof(CommandDef));
    cmd->name = name;
    cmd->handler = handler;
    cmd->next = cmd_functions;
    cmd_functions = cmd;
}

int Cmd_IsDefined(const char* name) {
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!strcmp(name, cmd->name))
            return 1;
    return 0;
}

int Cmd_IsCommandNoCase(const char* name) {
    return Cmd_FindCommandNoCase(name) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Completion

const char* Cmd_MatchPrefix(const char* partial) {
    int length = (int)strlen(partial);
    if (length == 0)
        return nullptr;
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!COM_CompareStringsMax(partial, cmd->name, length))
            return cmd->name;
    return nullptr;
}

const char* Cmd_MatchAliasPrefix(const char* partial) {
    int length = (int)strlen(partial);
    if (length == 0)
        return nullptr;
    for (AliasDef* alias = cmd_aliases; alias; alias = alias->next)
        if (!COM_CompareStringsMax(partial, alias->name, length))
            return alias->name;
    return nullptr;
}

int Cmd_CountPrefix(const char* partial) {
    int length = (int)strlen(partial);
    int count = 0;
    if (length == 0)
        return 0;
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!COM_CompareStringsMax(partial, cmd->name, length))
            count++;
    return count;
}

int Cmd_CountAliasPrefix(const char* partial) {
    int length = (int)strlen(partial);
    int count = 0;
    if (length == 0)
        return 0;
    for (AliasDef* alias = cmd_aliases; alias; alias = alias->next)
        if (!COM_CompareStringsMax(partial, alias->name, length))
            count++;
    return count;
}

void Cmd_ListingBegin(CompletionListing* listing) {
    listing->text[0] = 0;
    listing->length = 0;
    listing->column = 0;
    // The console's line width is the 2-D screen width / 8 - 2; a listing row is one less.
    listing->row_width = console_linewidth - 1;
    if (listing->row_width < 1)
        listing->row_width = 1;
}

// Appends one character unless the listing is full (the last byte stays for the zero).
static void Cmd_ListingPut(CompletionListing* listing, char c) {
    if (listing->length >= COMPLETION_LISTING_SIZE - 1)
        return;
    listing->text[listing->length++] = c;
    listing->text[listing->length] = 0;
}

void Cmd_ListingAdd(CompletionListing* listing, const char* name) {
    for (const char* p = name; *p; p++) {
        Cmd_ListingPut(listing, *p);
        listing->column++;
    }
    for (int pad = (int)strlen(name); pad < 20 && listing->column < listing->row_width; pad++) {
        Cmd_ListingPut(listing, ' ');
        listing->column++;
    }
    if (listing->row_width - listing->column < 24) {
        while (listing->column < listing->row_width) {
            Cmd_ListingPut(listing, ' ');
            listing->column++;
        }
        listing->column = 0;
    }
}

void Cmd_ListingPrint(CompletionListing* listing) {
    Console_Printf("%s\n\n", listing->text);
}

void Cmd_ListPrefix(const char* partial) {
    int length = (int)strlen(partial);
    static CompletionListing listing;
    Cmd_ListingBegin(&listing);
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next)
        if (!COM_CompareStringsMax(partial, cmd->name, length))
            Cmd_ListingAdd(&listing, cmd->name);
    Cmd_ListingPrint(&listing);
}

void Cmd_ListAliasPrefix(const char* partial) {
    int length = (int)strlen(partial);
    static CompletionListing listing;
    Cmd_ListingBegin(&listing);
    for (AliasDef* alias = cmd_aliases; alias; alias = alias->next)
        if (!COM_CompareStringsMax(partial, alias->name, length))
            Cmd_ListingAdd(&listing, alias->name);
    Cmd_ListingPrint(&listing);
}

// ---------------------------------------------------------------------------------------
// Forwarding to the server

void Cmd_RelayToServer() {
    // Never on behalf of a connected client (see Cmd_RunLine).
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    const char* name = Cmd_ArgAt(0);
    if (!host_hooks.client_connected || !host_hooks.client_connected()) {
        Console_Printf("Can't \"%s\", not connected\n", name);
        return;
    }
    Console_DevPrintf("Sending cmd '%s' to server...\n", name);
    if (host_hooks.client_plays_demo && host_hooks.client_plays_demo())
        return;
    MessageBuffer* message = host_hooks.server_command_message ? host_hooks.server_command_message() : nullptr;
    if (!message)
        return;
    SZ_PutByte(message, CLC_COMMAND);
    if (COM_CompareNoCase(name, "cmd")) {
        SZ_PutText(message, name);
        SZ_PutText(message, " ");
    }
    if (cmd_argc > 1 && cmd_tail)
        SZ_PutText(message, cmd_tail);
    else
        SZ_PutText(message, "\n");
}

// ---------------------------------------------------------------------------------------
// Script safety

void Cmd_ScriptSafeCopy(char* out, int size, const char* text) {
    if (size <= 0)
        return;
    int n = 0;
    for (; *text && n < size - 1; text++) {
        if (*text == '"' || *text == '\n' || *text == '\r')
            continue;
        out[n++] = *text;
    }
    out[n] = 0;
}

// ---------------------------------------------------------------------------------------
// Loading scripts

// Loads a script onto the hunk (the caller frees back to its mark). Null when missing; a file
// the command buffer could never hold is refused before anything is allocated for it.
static char* Cmd_LoadScript(const char* name, int* too_large) {
    *too_large = 0;
    int handle = -1;
    int length = COM_OpenHandle(name, &handle);
    if (length < 0)
        return nullptr;
    COM_CloseHandle(handle);
    if (length >= CBUF_SIZE) {
        *too_large = 1;
        Console_Printf("%s is %d bytes, more than the command buffer holds; not run\n", name,
                       length);
        return nullptr;
    }
    return (char*)COM_LoadToHunk(name);
}

// ---------------------------------------------------------------------------------------
// Built-in commands

static void Cmd_ListCommands_f() {
    const char* prefix = cmd_argc > 1 ? cmd_argv[1] : nullptr;
    int prefix_length = prefix ? (int)strlen(prefix) : 0;
    int count = 0;
    // One redraw for the whole list, not one per line.
    int suspended = scr_suspend_updates;
    scr_suspend_updates = 1;
    for (CommandDef* cmd = cmd_functions; cmd; cmd = cmd->next) {
        if (prefix && COM_CompareStringsMax(prefix, cmd->name, prefix_length))
            continue;
        Console_Printf("   %s\n", cmd->name);
        count++;
    }
    Console_Printf("%i commands", count);
    if (prefix)
        Console_Printf(" beginning with \"%s\"", prefix);
    Console_Printf("\n");
    scr_suspend_updates = suspended;
}

static void Cmd_RemoveAlias_f() {
    if (cmd_argc != 2) {
        Console_Printf("unalias <name> : delete alias\n");
        return;
    }
    for (AliasDef** link = &cmd_aliases; *link; link = &(*link)->next) {
        AliasDef* alias = *link;
        if (!strcmp(alias->name, cmd_argv[1])) {
            *link = alias->next;
            Z_Free(alias->value);
            Z_Free(alias);
            return;
        }
    }
}

static void Cmd_RemoveAllAliases_f() {
    while (cmd_aliases) {
        AliasDef* alias = cmd_aliases;
        cmd_aliases = alias->next;
        Z_Free(alias->value);
        Z_Free(alias);
    }
}

static void Cmd_StuffArgs_f() {
    if (cmd_argc != 1) {
        Console_Printf("stuffcmds : execute command line parameters\n");
        return;
    }
    int joined_size = 1;
    for (int i = 1; i < args_count; i++)
        joined_size += (int)strlen(args_values[i]) + 1;
    char* joined = (char*)Z_Malloc(joined_size);
    for (int i = 1; i < args_count; i++) {
        if (i > 1)
            strcat(joined, " ");
        strcat(joined, args_values[i]);
    }
    // Every command is shorter than the joined text, and each gains one newline.
    char* commands = (char*)Z_Malloc(joined_size * 2);
    int n = 0;
    for (int i = 0; joined[i]; i++) {
        if (joined[i] != '+')
            continue;
        int start = i + 1;
        int end = start;
        while (joined[end] && joined[end] != '+' && joined[end] != '-')
            end++;
        memcpy(commands + n, joined + start, end - start);
        n += end - start;
        commands[n++] = '\n';
        i = end - 1;
    }
    commands[n] = 0;
    if (n > 0 && Cbuf_AllowExpansion("stuffcmds"))
        Cbuf_PrependText(commands);
    Z_Free(commands);
    Z_Free(joined);
}

static void Cmd_RunScript_f() {
    if (cmd_argc != 2) {
        Console_Printf("exec <filename> : execute a script file\n");
        Console_Printf("%d ,exec <%s>\n", cmd_argc, Cmd_ArgAt(1));
        return;
    }
    const char* name = cmd_argv[1];
    int mark = Hunk_GetLowMark();
    int too_large = 0;
    char* text = Cmd_LoadScript(name, &too_large);
    if (!text) {
        if (!too_large)
            Console_Printf("couldn't exec %s\n", name);
        return;
    }
    if (Cbuf_AllowExpansion("exec"))
        Cbuf_PrependText(text);
    Hunk_FreeToLowMark(mark);
}

static void Cmd_LoadMenuScript_f() {
    const char* name = Cmd_ArgAt(1);
    char path[MAX_OSPATH];
    int mark = Hunk_GetLowMark();
    int too_large = 0;
    char* text = nullptr;
    for (int attempt = 0; attempt < 3 && !text && !too_large; attempt++) {
        int length;
        if (attempt == 0)
            length = snprintf(path, sizeof(path), "%s.menu.txt", name);
        else if (attempt == 1)
            length = snprintf(path, sizeof(path), "%s/%s.menu.txt", com_game_path, name);
        else
            length = snprintf(path, sizeof(path), "%s/menu/%s.menu.txt", com_game_path, name);
        // A cut path would name some other file.
        if (length < 0 || length >= (int)sizeof(path))
            continue;
        text = Cmd_LoadScript(path, &too_large);
    }
    if (!text) {
        if (!too_large) {
            Console_Printf("no.. %s file\n", path);
            Console_DevPrintf("couldn't exec %s\n", path);
        }
        return;
    }
    Cvar_Set("menu_mode", "1");
    if (Cbuf_AllowExpansion("menu"))
        Cbuf_PrependText(text);
    Hunk_FreeToLowMark(mark);
}

static void Cmd_EchoArgs_f() {
    for (int i = 1; i < cmd_argc; i++)
        Console_Printf("%s ", cmd_argv[i]);
    Console_Printf("\n");
}

static void Cmd_DefineAlias_f() {
    if (cmd_argc == 1) {
        Console_Printf("Current alias commands:\n");
        for (AliasDef* alias = cmd_aliases; alias; alias = alias->next)
            Console_Printf("%s : %s\n", alias->name, alias->value);
        return;
    }
    const char* name = cmd_argv[1];
    if (strlen(name) >= ALIAS_NAME_SIZE) {
        Console_Printf("Alias name is too long\n");
        return;
    }

    // Every further argument and a blank, then a newline.
    char text[ALIAS_TEXT_SIZE];
    int length = 0;
    for (int i = 2; i < cmd_argc; i++) {
        int part = (int)strlen(cmd_argv[i]);
        if (length + part + 1 + 1 >= ALIAS_TEXT_SIZE) {
            Console_Printf("Alias text is too long\n");
            return;
        }
        memcpy(text + length, cmd_argv[i], part);
        length += part;
        text[length++] = ' ';
    }
    text[length++] = '\n';
    text[length] = 0;

    AliasDef* alias = cmd_aliases;
    while (alias && strcmp(alias->name, name))
        alias = alias->next;
    if (alias) {
        Z_Free(alias->value);
    } else {
        alias = (AliasDef*)Z_Malloc(sizeof(AliasDef));
        snprintf(alias->name, sizeof(alias->name), "%s", name);
        alias->next = cmd_aliases;
        cmd_aliases = alias;
    }
    alias->value = Cmd_StrDup(text);
}

static void Cmd_Yield_f() {
    cbuf_yield = 1;
}

void Cmd_RegisterBuiltins() {
    Cmd_AddCommand("cmdlist", Cmd_ListCommands_f);
    Cmd_AddCommand("unalias", Cmd_RemoveAlias_f);
    Cmd_AddCommand("unaliasall", Cmd_RemoveAllAliases_f);
    Cmd_AddCommand("stuffcmds", Cmd_StuffArgs_f);
    Cmd_AddCommand("exec", Cmd_RunScript_f);
    Cmd_AddCommand("menu", Cmd_LoadMenuScript_f);
    Cmd_AddCommand("echo", Cmd_EchoArgs_f);
    Cmd_AddCommand("alias", Cmd_DefineAlias_f);
    Cmd_AddCommand("cmd", Cmd_RelayToServer);
    Cmd_AddCommand("wait", Cmd_Yield_f);
}

// Commands, aliases, tokens and the buffer all live in the memory block, which goes away
// after this: they are forgotten, not freed.
void Cmd_Shutdown() {
    cmd_origin = CMDORIGIN_LOCAL;
    cbuf_text = MessageBuffer{};
    cbuf_yield = 0;
    cbuf_expansions = 0;
    cbuf_expansion_warned = 0;
    cbuf_prepend_warned = 0;
    cmd_argc = 0;
    memset(cmd_argv, 0, sizeof cmd_argv);
    cmd_tail = nullptr;
    cmd_line = nullptr;
    cmd_functions = nullptr;
    cmd_aliases = nullptr;
}
