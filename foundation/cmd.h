// Command buffer, commands and aliases: every console text (typed lines, bindings, scripts,
// the command line, stuffed server text, menus) is queued in one buffer and run once per
// frame, a line at a time. A line's first token names a command, an alias or a cvar, looked
// up in that order; commands and aliases match without regard to case.
// Lines from a connected client reach only the command table: never an alias or a cvar.
// Depends on: memory (hunk, zone), message buffers, the token parser, cvars, the console,
// the file system ("exec", "menu") and the client (forwarding to the server).
#pragma once

enum CommandOrigin {
    CMDORIGIN_CLIENT = 0,  // a line a connected client sent to this server
    CMDORIGIN_LOCAL = 1,   // the local command buffer or console
};

typedef void (*CommandHandler)();

// Registered once at start-up and never freed; name is the caller's text, not copied. A null
// handler forwards the line to the server the client is connected to.
struct CommandDef {
    CommandDef* next;
    const char* name;
    CommandHandler handler;
};

constexpr int CBUF_SIZE = 32768;             // queued text, bytes
constexpr int CMD_LINE_SIZE = 1024;          // one buffered line and its terminator
constexpr int MAX_CMD_TOKENS = 80;           // tokens kept per line; further ones are dropped
constexpr int ALIAS_NAME_SIZE = 32;          // at most 31 characters used
constexpr int ALIAS_TEXT_SIZE = 1024;        // an alias text and its terminator
constexpr int COMPLETION_LISTING_SIZE = 2048;
// Texts put in front of the buffer by aliases, "exec", "menu" and "stuffcmds" in one frame;
// beyond it they are refused, so a self-feeding alias or script cannot spin inside a frame.
constexpr int MAX_EXPANSIONS_PER_FRAME = 4096;

extern CommandOrigin cmd_origin;

// Command buffer.
void Cbuf_Allocate();
void Cbuf_AddText(const char* text);
void Cbuf_PrependText(const char* text);
void Cbuf_ExecutePending();
// Pending bytes (for tests and the console's status).
int Cbuf_PendingSize();

// The built-in commands: "cmdlist", "unalias", "unaliasall", "stuffcmds", "exec", "menu",
// "echo", "alias", "cmd", "wait".
void Cmd_RegisterBuiltins();
// Returns the table, the aliases and the buffer to their state before start-up.
void Cmd_Shutdown();

// One line.
void Cmd_RunLine(const char* text, CommandOrigin origin);
void Cmd_Tokenize(const char* text);
int Cmd_ArgCount();
// The token, or "" when index is not below the count.
const char* Cmd_ArgAt(int index);
// The line from the second token's start, unparsed; null when there is no second token.
// Tokens and tail stay valid until the next line is tokenized.
const char* Cmd_ArgsTail();

// Registry. Registration is allowed only during start-up.
void Cmd_AddCommand(const char* name, CommandHandler handler);
int Cmd_IsDefined(const char* name);
// 1 when a command of that name in any case exists (the lookup Cmd_RunLine makes).
int Cmd_IsCommandNoCase(const char* name);

// Name completion for the console line: first match in list order (null for ""), count
// (0 for ""), and a listing in columns.
const char* Cmd_MatchPrefix(const char* partial);
const char* Cmd_MatchAliasPrefix(const char* partial);
int Cmd_CountPrefix(const char* partial);
int Cmd_CountAliasPrefix(const char* partial);
void Cmd_ListPrefix(const char* partial);
void Cmd_ListAliasPrefix(const char* partial);

char* Cmd_StrDup(const char* text);

// Forwards the current line to the server ("cmd" and handler-less commands).
void Cmd_RelayToServer();

// Copies text into out (size bytes, always terminated) so that it can stand between double
// quotes on one script line and read back as one token: the tokenizer has no escapes, so a
// '"', a line feed or a carriage return would end the token or the line. They are dropped.
// Used for the values written to "config.cfg".
void Cmd_ScriptSafeCopy(char* out, int size, const char* text);

// Shared with the name-completion code of cvars: lays the names out in columns of 20 within
// a row of the 2-D screen width / 8 - 3 characters, into a bounded listing.
struct CompletionListing {
    char text[COMPLETION_LISTING_SIZE];
    int length;
    int column;
    int row_width;
};
void Cmd_ListingBegin(CompletionListing* listing);
void Cmd_ListingAdd(CompletionListing* listing, const char* name);
void Cmd_ListingPrint(CompletionListing* listing);
