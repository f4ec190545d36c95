// Extension built-ins (slots 79 to 119 of pr_builtintable) and the extension list: strings in
// zone memory, text files in the game directory, text and vector helpers, entity statistics,
// numbered globals, client command execution, sight and radius-damage tests, HUD pictures,
// key look-ups in sectioned text files, custom effect and temporary-entity messages, a local
// line effect and scripted-menu items. The program asks which extensions the engine offers
// through slot 99.
// Everything the program hands over is checked before it is used: file handles must be ones
// the file built-ins opened, file names stay inside the game directory, zone strings are freed
// only when slot 79 made them, texts are cut at the buffers they go to, and the scanning
// format of slot 93 is read by the engine's own scanner (never handed to the C library).
// Depends on: the classic built-ins (calling convention, join and result buffers), the
// interpreter and program strings, edicts and world collision, the server state and the
// protocol codec, the file system, memory (zone, hunk), cvars, the local client's effects.
#pragma once

#include <cstdint>

// The names of the supported extensions, separated by single blanks.
extern const char* pr_extensionlist;

// First slot of the extension set (the classic set ends below it).
constexpr int PF_EXTENSION_FIRST_SLOT = 79;
// Files the program may hold open at once; one more open gives -1.
constexpr int PF_MAX_OPEN_FILES = 16;
// Strings slot 79 may hold at once, and the zone bytes they may take together (the zone also
// serves the engine: a program cannot starve it).
constexpr int PF_MAX_ZONE_STRINGS = 1024;
constexpr int PF_ZONE_STRING_BUDGET = 256 * 1024;
// The buffer of slot 82.
constexpr int PF_SECOND_STRING_SIZE = 128;
// The buffer of slots 114 and 115.
constexpr int PF_TEXT_FILE_SIZE = 0x81300;
// Words of sectioned text files (slot 112), with their terminator.
constexpr int PF_SECTION_WORD_SIZE = 128;
// Input characters slot 94 takes, and prefix characters slot 95 takes.
constexpr int PF_VERTICAL_MAX_INPUT = 63;
constexpr int PF_NUMBERED_PREFIX_MAX = 125;

// Puts the extension built-ins into slots 79 to 119 and forgets what the previous program
// left: its open files are closed, its zone strings freed, and the level buffers of slots 114
// and 115 forgotten (the level's hunk has been released before a program is loaded).
void PR_InstallExtensionBuiltins();
// Closes every file the file built-ins opened.
void PF_CloseAllFiles();

// 1 when the name is a listed extension or begins one (letters a-z compared without case).
int PF_ExtensionListed(const char* name);
// The three numbers slot 93 reads from text with a scanning format: only number conversions
// (d i u x o f e g a, with an optional '*', width and length letters) and literal text are
// understood, at most three numbers are stored; anything else ends the scan. Each stored
// component is the integer part of its number; those not read are 0.
void PF_ScanThree(const char* text, const char* format, float out[3]);

// The extension built-ins.
void PF_ZoneString();
void PF_FreeZoneString();
void PF_StringLength();
// Slot 82 (the classic PF_JoinStrings(first) is the join helper of the same name).
void PF_JoinStrings();
void PF_StringPart();
void PF_StringToFloat();
void PF_StringToVector();
void PF_FileOpen();
void PF_FileClose();
void PF_FileReadLine();
void PF_FileWrite();
void PF_RandomVector();
void PF_EdictStats();
void PF_StartsWith();
void PF_ScanVector();
void PF_VerticalString();
void PF_SetNumberedGlobal();
void PF_ClientExecute();
void PF_CvarText();
void PF_HasExtension();
void PF_CanSee();
void PF_CanSeeFromSelf();
void PF_WrapAngle();
void PF_RadiusDamage();
void PF_ShowPic();
void PF_HidePic();
void PF_MovePic();
void PF_UpdatePic();
void PF_ShowPicClient();
void PF_HidePicClient();
void PF_MovePicClient();
void PF_UpdatePicClient();
void PF_SectionLookup();
void PF_CustomEffect();
void PF_LoadTextFile();
void PF_SearchTextFile();
void PF_TempEntity();
void PF_DrawLocalLine();
void PF_SetMenuSlot();
