// Edicts, entity text and map spawning (see edict.h).
#include "server/progs/edict.h"

int ed_inhibited_count;

Edict* ED_Alloc() { return nullptr; }
void ED_Release(Edict*) {}
void ED_ClearFields(Edict*) {}
char* ED_NewString(const char*, int32_t*) { return nullptr; }
int ED_StoreFieldValue(ProgsWord*, int, const ProgsDef*, const char*) { return 0; }
const char* ED_ParseEdict(const char* text, Edict*) { return text; }
const char* ED_ParseGlobals(const char* text) { return text; }
void ED_LoadFromFile(const char*) {}
void ED_SpawnStaticModel(Edict*, const char*) {}
void ED_SpawnStaticModelAlpha(Edict*, const char*, float) {}
void ED_PrintFields(Edict*) {}
void ED_PrintNumber(int) {}
void ED_SaveEdict(FILE*, Edict*) {}
void ED_SaveGlobals(FILE*) {}
const char* PR_ValueText(int, const ProgsWord*) { return ""; }
const char* PR_ValueTextPlain(int, const ProgsWord*) { return ""; }
const char* PR_GlobalText(int) { return ""; }
const char* PR_GlobalNameText(int) { return ""; }
int ED_FieldBlockWords() { return 0; }
