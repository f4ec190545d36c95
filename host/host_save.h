// Save games: "save" writes the running single-player level (map name, time, light styles,
// the player's spawn parameters, the skill, the program's saved globals and every edict) as
// text, version 5; "load" starts the level afresh, replaces its state with the file's and
// connects the local client to it again, paused until the client's "spawn" arrives.
// Both run only from the local console or command buffer; a save name may not leave the game
// directory. A save file is outside input: every line, count and block is bounded and checked,
// and a bad file ends the game with a message (Host_Error) instead of the process.
// Depends on: the server (level state, slots, spawning), the edicts module (save text and its
// escaping, entity-text parsing), world collision (linking), the client (level title and kill
// stats, connecting), the token parser, the file system (game directory), the console.
#pragma once

// The version written and the only one read.
constexpr int SAVEGAME_VERSION = 5;
// The comment: 39 characters and the terminator.
constexpr int SAVEGAME_COMMENT_SIZE = 40;
// Column where the kill counts start in the comment.
constexpr int SAVEGAME_KILLS_COLUMN = 22;
// One entity or globals block, read whole.
constexpr int SAVEGAME_BLOCK_SIZE = 32768;
// Head lines: the map name is cut to 63 characters, every other line to 255.
constexpr int SAVEGAME_LINE_SIZE = 256;
// A save file larger than this is refused before it is read.
constexpr long SAVEGAME_MAX_FILE = 64L << 20;

void Host_SaveCmd_f();
void Host_LoadCmd_f();
// The comment: the level title, the kill counts from column 22, blanks as '_'.
void Host_SaveComment(char* text);
