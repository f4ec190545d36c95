// Cvar scripting commands: a small language on cvars for scripted menus and settings files
// (creating and flagging cvars, integer and float arithmetic, bounds, bit flags, slider and
// combo-box texts, concatenation, links, map triggers, binding profiles). The arithmetic
// results are also copied to the cvar `temp2`. Writes go through Cvar_Assign: no
// announcement, no deathmatch/coop rule, plain decimal conversion.
// Depends on: cvars, the command table and buffer, the console, and the local server's game
// program ("trigger", "triggerlist", through host_hooks).
#pragma once

constexpr int CVARSCRIPT_TEXT_SIZE = 2000;       // "concat" and "combobox" results
constexpr int CVARSCRIPT_TOGGLETEXT_SIZE = 1000; // "toggletext" copy

// "#", "decho", "set", "dec", "mov", "inc", "add", "mul", "bound", "concat", "showvar",
// "link", "accum", "reset", "trigger", "triggerlist", "toggle", "toggletext", "slider",
// "combobox", "cvarlist", "bindefault", "eval".
void Cvar_RegisterScriptCommands();

// The 11-byte slider text of value on a scale of maximum (static storage): the "slider"
// command writes it into a cvar, and the menus draw it.
const char* Menu_SliderString(float maximum, float value);
