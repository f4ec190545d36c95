// Save games, text version 5: the head lines (version, comment, spawn parameters, skill, map
// name, time, light styles), then the globals block and one block per edict as the edicts
// module writes them. Its string escaping keeps every quote, brace and line end of a value
// inside one quoted token, so the loader can cut the file into blocks with a scanner that
// skips quoted text and comments the way the token parser does.
// The file is written to a temporary name and renamed over the old save only once it is
// whole. It is read whole into memory and parsed by one reader that knows how many bytes are
// left; a block is checked to be "{", key-value pairs and "}" before the edicts module parses
// it, and the entity count is bounded by the edict array.
#include "host/host_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/local_client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "host/host_cmd.h"
#include "platform/directory.h"
#include "server/progs/edict.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"

// ---------------------------------------------------------------------------------------------
// Names and the comment.

// The save file's path below the game directory; false (with the refusal printed) for a name
// that would leave it.
static bool SavePath(const char* name, char* path, int size)
{
    if (strstr(name, "..") || COM_IsSafeName(name) != 0) {
        Console_Printf("Relative pathnames are not allowed.\n");
        return false;
    }
    const int length = snprintf(path, size_t(size), "%s/%s", com_game_path, name);
    if (length < 0 || length >= size - 4) {
        Console_Printf("Relative pathnames are not allowed.\n");
        return false;
    }
    COM_EnsureExtension(path, size, ".sav");
    return true;
}

void Host_SaveComment(char* text)
{
    const int last = SAVEGAME_COMMENT_SIZE - 1;
    memset(text, ' ', size_t(last));
    text[last] = 0;
    const size_t title = strnlen(cl.levelname, sizeof cl.levelname);
    memcpy(text, cl.levelname, title < size_t(last) ? title : size_t(last));
    char kills[32];
    const int length = snprintf(kills, sizeof kills, "kills:%3i/%3i", cl.stats[STAT_MONSTERS],
                                cl.stats[STAT_TOTALMONSTERS]);
    const int room = last - SAVEGAME_KILLS_COLUMN;
    memcpy(text + SAVEGAME_KILLS_COLUMN, kills, size_t(length < room ? length : room));
    // One word on one line: blanks and anything that could end the line become '_'.
    for (int i = 0; i < last; i++)
        if (static_cast<unsigned char>(text[i]) <= ' ')
            text[i] = '_';
}

// ---------------------------------------------------------------------------------------------
// Writing.

// A light style on one line: nothing that would end it.
static void WriteStyleLine(FILE* file, const char* style)
{
    for (const char* p = style; *p; p++)
        if (*p != '\n' && *p != '\r')
            fputc(*p, file);
    fputc('\n', file);
}

static bool WriteSaveFile(FILE* file)
{
    fprintf(file, "%i\n", SAVEGAME_VERSION);
    char comment[SAVEGAME_COMMENT_SIZE];
    Host_SaveComment(comment);
    fprintf(file, "%s\n", comment);
    for (int i = 0; i < SV_SPAWN_PARMS; i++)
        fprintf(file, "%f\n", server_persistent.slots[0].spawn_parms[i]);
    fprintf(file, "%d\n", int(skill.value));
    fprintf(file, "%s\n", server_state.name);
    fprintf(file, "%f\n", server_state.time);
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++) {
        if (server_state.lightstyles[i])
            WriteStyleLine(file, server_state.lightstyles[i]);
        else
            fputs("m\n", file);
    }
    ED_SaveGlobals(file);
    for (int i = 0; i < server_state.num_edicts; i++) {
        ED_SaveEdict(file, EDICT_NUM(i));
        fflush(file);
    }
    return !ferror(file);
}

void Host_SaveCmd_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    if (!server_state.active) {
        Console_Printf("Not playing a local game.\n");
        return;
    }
    if (cl.intermission) {
        Console_Printf("Can't save in intermission.\n");
        return;
    }
    if (server_persistent.max_clients != 1) {
        Console_Printf("Can't save multiplayer games.\n");
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Console_Printf("save <savename> : save a game\n");
        return;
    }
    char path[MAX_OSPATH];
    if (!SavePath(Cmd_ArgAt(1), path, sizeof path))
        return;
    for (int i = 0; i < server_persistent.max_clients; i++) {
        const ClientSlot* client = &server_persistent.slots[i];
        if (client->active && client->player_edict && ED_Fields(client->player_edict)->health <= 0) {
            Console_Printf("Can't savegame with a dead player\n");
            return;
        }
    }

    Console_Printf("Saving game to %s...\n", path);
    char temporary[MAX_OSPATH];
    const int length = snprintf(temporary, sizeof temporary, "%s.tmp", path);
    COM_MakeDirs(path);
    FILE* file = length > 0 && length < int(sizeof temporary) ? fopen(temporary, "w") : nullptr;
    if (!file) {
        Console_Printf("ERROR: couldn't open.\n");
        return;
    }
    const bool written = WriteSaveFile(file);
    if (fclose(file) != 0 || !written || !Plat_RenameFile(temporary, path)) {
        // The old save (if any) stays as it was.
        Plat_RemoveFile(temporary);
        Console_Printf("ERROR: couldn't write.\n");
        return;
    }
    Console_Printf("done.\n");
}

// ---------------------------------------------------------------------------------------------
// Reading.

namespace {

// A save is text: lines and brace blocks, ended by a line end, a zero byte or the end of the
// data. The foundation byte reader is not used here on purpose: it serves binary fields
// (little-endian numbers, offsets and counts checked against their range, a bad flag for a
// record cut short), and a save holds none of those; running out of text is a normal end,
// not a fault. This scanner's one bound is its position against the size, checked before
// every byte it looks at.
struct SaveReader {
    const char* data;
    size_t size;
    size_t pos;

    bool AtEnd() const { return pos >= size || data[pos] == 0; }

    // The next line without its line end, cut to size - 1 characters; false at the end.
    bool ReadLine(char* out, size_t out_size)
    {
        if (AtEnd())
            return false;
        size_t n = 0;
        while (pos < size && data[pos] != '\n' && data[pos] != 0) {
            if (data[pos] != '\r' && n + 1 < out_size)
                out[n++] = data[pos];
            pos++;
        }
        if (pos < size && data[pos] == '\n')
            pos++;
        out[n] = 0;
        return true;
    }

    // The next block: everything up to and including the first '}' outside quotes and
    // comments, or to the end of the data.
    std::string ReadBlock()
    {
        const size_t start = pos;
        bool quoted = false;
        while (pos < size && data[pos] != 0) {
            const char c = data[pos++];
            if (quoted) {
                quoted = c != '"';
            } else if (c == '"') {
                quoted = true;
            } else if (c == '/' && pos < size && data[pos] == '/') {
                while (pos < size && data[pos] != '\n' && data[pos] != 0)
                    pos++;
            } else if (c == '}') {
                break;
            }
        }
        if (pos - start > size_t(SAVEGAME_BLOCK_SIZE - 1))
            Host_Error("Loadgame buffer overflow");
        return std::string(data + start, pos - start);
    }
};

// Whether the text after a block's "{" is key-value pairs closed by "}", as the entity-text
// parsers read it.
bool IsWellFormedBlock(const char* text)
{
    for (;;) {
        text = COM_NextToken(text);
        if (!text)
            return false;
        if (!strcmp(com_token_text, "}"))
            return true;
        text = COM_NextToken(text);
        if (!text || !strcmp(com_token_text, "}"))
            return false;
    }
}

bool ReadFileWhole(const char* path, std::vector<char>* out)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? ftell(file) : -1;
    ok = ok && length >= 0 && length <= SAVEGAME_MAX_FILE && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(size_t(length) + 1);
        ok = fread(out->data(), 1, size_t(length), file) == size_t(length);
        (*out)[size_t(length)] = 0;
        out->resize(size_t(length));
    }
    fclose(file);
    return ok;
}

struct SaveHead {
    int version;
    float spawn_parms[SV_SPAWN_PARMS];
    float skill;
    char mapname[SV_NAME_SIZE];
    double time;
};

// Reads the head up to the time; false when the file ends early.
bool ReadHead(SaveReader* reader, SaveHead* head)
{
    char line[SAVEGAME_LINE_SIZE];
    if (!reader->ReadLine(line, sizeof line))
        return false;
    head->version = atoi(line);
    if (head->version != SAVEGAME_VERSION)
        return true;
    if (!reader->ReadLine(line, sizeof line))  // the comment
        return false;
    for (float& parm : head->spawn_parms) {
        if (!reader->ReadLine(line, sizeof line))
            return false;
        parm = float(atof(line));
    }
    if (!reader->ReadLine(line, sizeof line))
        return false;
    head->skill = float(atof(line));
    if (!reader->ReadLine(line, sizeof line))
        return false;
    COM_CopyStringCut(head->mapname, sizeof head->mapname, line);
    if (!reader->ReadLine(line, sizeof line))
        return false;
    head->time = atof(line);
    return true;
}

void ReadLightStyles(SaveReader* reader)
{
    char line[SAVEGAME_LINE_SIZE];
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++) {
        if (!reader->ReadLine(line, sizeof line))
            Host_Error("Loadgame: the file ends in the light styles");
        const size_t length = strlen(line);
        char* copy = static_cast<char*>(Hunk_AllocName(int64_t(length) + 1, "lightstyle"));
        memcpy(copy, line, length + 1);
        server_state.lightstyles[i] = copy;
    }
}

// Reads the globals block and the entity blocks; returns the number of entity blocks.
int ReadBlocks(SaveReader* reader)
{
    const int first_unused = server_state.num_edicts;
    int entity = -1;
    for (;;) {
        const std::string block = reader->ReadBlock();
        const char* text = COM_NextToken(block.c_str());
        if (!text || !com_token_text[0])
            break;
        if (strcmp(com_token_text, "{") != 0)
            Host_Error("First token isn't a brace");
        if (!IsWellFormedBlock(text))
            Host_Error("Loadgame: block %i is not key and value pairs closed by a brace", entity + 1);
        if (entity == -1) {
            ED_ParseGlobals(text);
            entity++;
            continue;
        }
        if (entity >= server_state.max_edicts)
            Host_Error("Loadgame: more than %i entities", server_state.max_edicts);
        Edict* ed = EDICT_NUM(entity);
        // Entity values may name edicts the file has not reached yet: they are all in use.
        if (server_state.num_edicts < entity + 1)
            server_state.num_edicts = entity + 1;
        SV_UnlinkFromArea(ed);
        ED_ClearFields(ed);
        ED_ParseEdict(text, ed);
        if (!ed->free)
            SV_LinkIntoArea(ed, 0);
        entity++;
    }
    // Edicts the map spawned beyond the saved ones leave the world.
    for (int i = entity > 0 ? entity : 0; i < first_unused && i < server_state.max_edicts; i++) {
        Edict* ed = EDICT_NUM(i);
        SV_UnlinkFromArea(ed);
        ed->free = 1;
    }
    return entity < 0 ? 0 : entity;
}

}  // namespace

void Host_LoadCmd_f()
{
    if (cmd_origin != CMDORIGIN_LOCAL)
        return;
    if (Cmd_ArgCount() != 2) {
        Console_Printf("load <savename> : load a game\n");
        return;
    }
    client_conn.demo_loop_index = -1;
    char path[MAX_OSPATH];
    if (!SavePath(Cmd_ArgAt(1), path, sizeof path))
        return;
    Console_Printf("Loading game from %s...\n", path);
    std::vector<char> data;
    if (!ReadFileWhole(path, &data)) {
        Console_Printf("ERROR: couldn't open.\n");
        return;
    }
    SaveReader reader = {data.data(), data.size(), 0};
    SaveHead head = {};
    // Nothing of the running game changes until the head has been read whole.
    if (!ReadHead(&reader, &head)) {
        Console_Printf("Savegame is damaged: it ends in its head\n");
        return;
    }
    if (head.version != SAVEGAME_VERSION) {
        Console_Printf("Savegame is version %i, not %i\n", head.version, SAVEGAME_VERSION);
        return;
    }
    if (!SV_IsSafeMapName(head.mapname)) {
        Console_Printf("Couldn't load map\n");
        return;
    }
    Cvar_SetNumber("skill", float(int(head.skill + 0.1f)));

    CL_LeaveServer_f();
    SpawnServer(head.mapname);
    if (!server_state.active) {
        Console_Printf("Couldn't load map\n");
        return;
    }
    server_state.paused = 1;
    server_state.loadgame = 1;

    ReadLightStyles(&reader);
    const int entities = ReadBlocks(&reader);
    const int minimum = server_persistent.max_clients + 1;
    server_state.num_edicts = entities > minimum ? entities : minimum;
    server_state.time = head.time;
    memcpy(server_persistent.slots[0].spawn_parms, head.spawn_parms, sizeof head.spawn_parms);

    if (LocalClient_Present()) {
        CL_EstablishConnection("local");
        Host_ReconnectCmd_f();
    }
}
