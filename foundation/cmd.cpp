// Command buffer, commands and aliases (see cmd.h).
#include "foundation/cmd.h"

CommandOrigin cmd_origin = CMDORIGIN_LOCAL;

void Cbuf_Allocate() {}
void Cbuf_AddText(const char*) {}
void Cbuf_PrependText(const char*) {}
void Cbuf_ExecutePending() {}
int Cbuf_PendingSize() { return 0; }
void Cmd_RegisterBuiltins() {}
void Cmd_RunLine(const char*, CommandOrigin origin) { cmd_origin = origin; }
void Cmd_Tokenize(const char*) {}
int Cmd_ArgCount() { return 0; }
const char* Cmd_ArgAt(int) { return ""; }
const char* Cmd_ArgsTail() { return nullptr; }
void Cmd_AddCommand(const char*, CommandHandler) {}
int Cmd_IsDefined(const char*) { return 0; }
const char* Cmd_MatchPrefix(const char*) { return nullptr; }
const char* Cmd_MatchAliasPrefix(const char*) { return nullptr; }
int Cmd_CountPrefix(const char*) { return 0; }
int Cmd_CountAliasPrefix(const char*) { return 0; }
void Cmd_ListPrefix(const char*) {}
void Cmd_ListAliasPrefix(const char*) {}
char* Cmd_StrDup(const char*) { return nullptr; }
void Cmd_RelayToServer() {}
void Cmd_ScriptSafeCopy(char* out, int size, const char*) { if (size > 0) out[0] = 0; }
void Cmd_ListingBegin(CompletionListing* listing) { listing->text[0] = 0; listing->length = 0; }
void Cmd_ListingAdd(CompletionListing*, const char*) {}
void Cmd_ListingPrint(CompletionListing*) {}
