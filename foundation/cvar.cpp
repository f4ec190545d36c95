// Console variables and the configuration file's cvar lines (see cvar.h).
#include "foundation/cvar.h"

void Cvar_RegisterVariable(ConsoleVar*) {}
ConsoleVar* Cvar_Lookup(const char*) { return nullptr; }
float Cvar_GetValue(const char*) { return 0; }
const char* Cvar_GetString(const char*) { return ""; }
void Cvar_Set(const char*, const char*) {}
void Cvar_SetNumber(const char*, float) {}
int Cvar_ShowOrSet() { return 0; }
void Cvar_SaveToConfig(FILE*) {}
int Cvar_FormatConfig(char* out, int size) { if (size > 0) out[0] = 0; return 0; }
void Cvar_PrintAll_f() {}
void Cvar_ApplyFlags(ConsoleVar*, int) {}
ConsoleVar* Cvar_FindOrCreate(const char*, const char*, int) { return nullptr; }
int Cvar_CheckInfoValue(const char*) { return 1; }
void Cvar_Assign(const char*, const char*, int) {}
void Cvar_SetOrCreate(const char*, const char*) {}
float Cvar_PlainDecimal(const char*) { return 0; }
const char* Cvar_MatchPrefix(const char*) { return nullptr; }
int Cvar_CountPrefix(const char*) { return 0; }
void Cvar_ListPrefix(const char*) {}
void Cvar_AddHighBit(char*, char*) {}
void Cvar_RemoveHighBit(char*, char*) {}
