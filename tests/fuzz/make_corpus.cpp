// Writes the seed corpus of every fuzz target into DIR/<target>/: valid files of every kind
// from the content kit (maps of both versions with their ".lit", models of the three
// generations, sprites, libraries, archives, images, sounds, scripts), the sample game's own
// files, and what a loopback session on the sample game says: the server's messages to its
// client (for the client parser and a demo made of them), the client's messages, a save game,
// and datagram packets of a connection.
// Usage: make-fuzz-corpus DIR
#include "client/client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/msg.h"
#include "host/engine.h"
#include "net/net_dgrm.h"
#include "server/server.h"
#include "tests/fuzz/harness.h"
#include "tests/fuzz/loopback_common.h"
#include "tests/fuzz/net_common.h"
#include "tests/fuzz/seed_models.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"
#include "tools/kit/image.h"
#include "tools/kit/mapc.h"
#include "tools/kit/pak.h"
#include "tools/kit/scenery.h"
#include "tools/kit/sprite.h"
#include "tools/kit/wad.h"
#include "tools/kit/wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds each seed in memory as a byte vector and hands it to Seed, which writes it under out_dir
// in the folder of the target that will read it. The functions called before SessionSeeds make
// their bytes from the content kit, from literal text or from the sample game's files, and do not
// depend on each other. SessionSeeds plays a real loopback session and reuses its recorded
// messages, by position in the list, for several network targets. Problems that are noticed are
// printed and added to failures, and main turns that count into the exit code, so one run can
// report several of them.
std::string out_dir;
int failures = 0;

// A failed write is reported and counted but does not stop the run, so the remaining seeds are
// still written.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    if (!Kit_WriteFile(out_dir + "/" + target + "/" + name, bytes)) {
        fprintf(stderr, "make-fuzz-corpus: could not write %s/%s\n", target.c_str(), name.c_str());
        failures++;
    }
}

void SeedText(const std::string& target, const std::string& name, const std::string& text)
{
    Seed(target, name, Kit_Bytes(text));
}

// Copies the file out at once, because the loader's temporary memory and com_filesize both
// describe just the latest load. A missing file counts as a failure and gives an empty vector,
// which the caller still passes on to Seed.
std::vector<uint8_t> GameFile(const char* name)
{
    const uint8_t* bytes = COM_LoadToTemp(name);
    if (!bytes) {
        fprintf(stderr, "make-fuzz-corpus: the sample game has no %s\n", name);
        failures++;
        return {};
    }
    return std::vector<uint8_t>(bytes, bytes + com_filesize);
}

// A message stream as the stream targets read it: a 16-bit length before each message.
void PutFramed(std::vector<uint8_t>& out, const std::vector<uint8_t>& message)
{
    // The length field has 16 bits, so a longer message is cut to 65535 bytes to keep the count
    // and the bytes in step. The low byte goes first: a 300-byte message (0x012c) starts with 2c
    // 01.
    const size_t n = message.size() < 0xffff ? message.size() : 0xffff;
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    out.insert(out.end(), message.begin(), message.begin() + long(n));
}

void MapSeeds()
{
    const MapDescription maps[] = {MapC_BoxRoom(29), MapC_DoorRooms(29), MapC_WaterPool(29),
                                   MapC_SkyCeiling(29), MapC_BoxRoom(30), MapC_Steps(30)};
    // Goes up only after a map compiles, so the kit files are numbered without gaps. When all six
    // compile, the version 30 maps are numbers 4 and 5, and the texture libraries are kit4.wad and
    // kit5.wad.
    int n = 0;
    for (const MapDescription& desc : maps) {
        MapCompiled compiled;
        std::string error;
        if (!MapC_Compile(desc, compiled, &error)) {
            fprintf(stderr, "make-fuzz-corpus: map %i: %s\n", n, error.c_str());
            failures++;
            continue;
        }
        Seed("map", "kit" + std::to_string(n) + ".bsp", compiled.bsp);
        // Not every compiled map has to bring light data with it; an empty result would only make
        // a seed of no bytes.
        if (!compiled.lit.empty())
            Seed("lit", "kit" + std::to_string(n) + ".lit", compiled.lit);
        if (desc.version == 30)
            Seed("wad3", "kit" + std::to_string(n) + ".wad", MapC_MakeTextureWad3(desc));
        n++;
    }
    Seed("map", "start.bsp", GameFile("maps/start.bsp"));
    // The light side file of the box room, the map the light target loads.
    const std::string lit_path = out_dir + "/.work/start.bsp";
    // MapC_WriteMap puts its results on disk, so it needs a real folder. The .lit is read back
    // from beside the .bsp, and main deletes the whole .work folder at the end so that it is not
    // taken for a target's corpus.
    std::filesystem::create_directories(out_dir + "/.work");
    MapDescription room = MapC_BoxRoom(29);
    if (MapC_WriteMap(room, lit_path, true))
        Seed("lit", "room.lit", Kit_ReadFile(out_dir + "/.work/start.lit"));
    // Eight bytes in all: the four letters, then the value 1 as a 32-bit number with its low byte
    // first. No light data follows, so the reader meets a file that ends right after its header.
    std::vector<uint8_t> header = Kit_Bytes("KLIT");
    for (uint8_t b : {1, 0, 0, 0})
        header.push_back(b);
    Seed("lit", "header.lit", header);
}

void ModelSeeds()
{
    KitAliasModel box = Kit_BoxAliasModel({-16, -16, -24}, {16, 16, 32}, 3, 12);
    Seed("alias", "box.mdl", Kit_MakeAliasModel(box));
    Seed("alias", "player.mdl", GameFile("progs/player.mdl"));
    Seed("k2", "triangle.md2", Seed_MakeK2());
    Seed("k2", "one_frame.md2", Seed_MakeK2(1));
    Seed("k3", "two_surfaces.md3", Seed_MakeK3({"body", "head"}));
    Seed("k3", "frames.md3", Seed_MakeK3({"body"}, 3));
    SeedText("skin", "default.skin", "body,progs/skin.tga\nhead,progs/head.pcx\n");
    // Covers the awkward line shapes: carriage returns before the line feeds, a surface with no
    // path after its comma, and a line that is nothing but a comma.
    SeedText("skin", "crlf.skin", "body,models/a.tga\r\nhead,\r\n,\r\n");

    KitSprite sprite;
    KitSpriteFrame single;
    single.images.push_back(Kit_SpriteImage(Kit_CheckerPicture(8, 8, 4, 200, 2)));
    sprite.frames.push_back(single);
    KitSpriteFrame group;
    // A group holds several images with one interval for each, so the two lists must stay the same
    // length: here two images, with 0.1 and 0.3.
    group.group = true;
    group.images.push_back(Kit_SpriteImage(Kit_SolidPicture(4, 4, 15)));
    group.images.push_back(Kit_SpriteImage(Kit_SolidPicture(4, 4, 250)));
    group.intervals = {0.1f, 0.3f};
    sprite.frames.push_back(group);
    Seed("sprite", "two_frames.spr", Kit_MakeSprite(sprite));
}

void LibrarySeeds()
{
    Seed("wad2", "gfx.wad", GameFile("gfx.wad"));
    Seed("wad2", "small.wad", Kit_MakeWad({Kit_WadPicture("pic", Kit_SolidPicture(4, 2, 7)),
                                           Kit_WadRaw("raw", {1, 2, 3})}));
    Seed("pak", "small.pak", Kit_MakePak({Kit_PakText("a.cfg", "echo a\n"),
                                          Kit_PakText("maps/cfgs/start.cfg", "set x 1\n")}));
    // An archive without entries, the smallest directory the reader can be given.
    Seed("pak", "empty.pak", Kit_MakePak({}));
    Seed("progs", "sample.dat", GameFile("progs.dat"));
}

void ImageSeeds()
{
    const KitImage gradient = Kit_GradientImage(8, 4);
    // The same gradient is written plain and run-length coded, so both decoding paths start from a
    // valid picture with the same pixels.
    KitTgaOptions rle;
    rle.rle = true;
    Seed("tga", "gradient.tga", Kit_MakeTga(gradient));
    Seed("tga", "rle.tga", Kit_MakeTga(gradient, rle));
    Seed("pcx", "checker.pcx", Kit_MakePcx(Kit_CheckerPicture(8, 6, 3, 90, 2)));
    Seed("png", "gradient.png", Kit_MakePng(gradient));
    Seed("png", "solid.png", Kit_MakePng(Kit_SolidImage(3, 3, 10, 200, 30, 128)));
    Seed("jpeg", "gradient.jpg", Kit_MakeJpeg(Kit_GradientImage(16, 16)));
    Seed("lmp", "pic.lmp", Kit_MakeLmp(Kit_CheckerPicture(6, 4, 1, 2, 1)));
    Seed("lmp", "conback.lmp", GameFile("gfx/menuplyr.lmp"));
    Seed("wav", "tone8.wav", Kit_MakeWav(Kit_ToneSound(440, 0.05f)));
    Seed("wav", "tone16.wav", Kit_MakeWav(Kit_ToneSound(220, 0.05f, 22050, 2)));
    Seed("wav", "noise.wav", Kit_MakeWav(Kit_NoiseSound(0.05f)));
}

void ScriptSeeds()
{
    SeedText("texscript", "all.txt",
             "water1 { map other anim 3 a b c scroll 2 3 turb 4 5 turbvert 6 7 8 9 set alpha 0.5 "
             "set blendfunc 1 set texscale 2 set animtime 0.25 set envmap 3 smokefire 7.8 1.5 "
             "islava frain }\nwall { stage water1 }\ng { grass progs/none.mdl 0.5 detail nodetail 4 }\n");
    SeedText("modelscript", "all.txt",
             "progs/torch.mdl { corona 40.7 } progs/flame.mdl { use_FIRELAMP use_LIGHT glow 1 0.5 0.2 "
             "80 fullbright noshadown } progs/player.mdl { effects 1 2 7 flags 16 }\n");
    // The leading byte is data, 0 before a crosshair script and 1 before a skybox one. It is built
    // apart from the text because a literal starting with a zero byte would turn into an empty
    // std::string, and because "\0" written directly before the 3 would be read as the single
    // octal escape \03.
    SeedText("imagescript", "crosshair.txt",
             std::string(1, '\0') + "3 { file gfx/cross3 set xsize 16 set ysize 16 set red 0 set alpha 1 }\n"
                                    "1 { file gfx/cross1 }\n");
    SeedText("imagescript", "skybox.txt",
             std::string(1, '\1') + "0 { file first delay 2 set red 0.5 } 1 { file second delay 0 }\n");
    // The alias go calls go2 after a wait, so one script reaches nested aliases and a command
    // buffer that has to stop and carry on later. The lines after it work mostly on the variable x
    // set there.
    SeedText("config", "config.cfg",
             "bind w +forward\nalias go \"echo go; wait; go2\"\nalias go2 \"echo done\"\ngo\n"
             "set x 3\ninc x\nadd x 2\nmul x x\nbound x 0 5\nconcat y x \"z\"\nshowvar y\n"
             "link a x\ntrigger x 4 \"echo four\"\ntoggle t\nslider s 0 10 1\ncombobox c \"a b c\"\n"
             "eval \"1 + 2 * 3\"\n");
    SeedText("menu", "main.menu.txt",
             "menu_clear; menu_items 3; menu_select 0; menu_scale 2; menu_mode 1; menu_image gfx/menu.tga\n"
             "set menu_0 \"New game\"; set xmenu_0 \"map start\"\nmenu_add \"Quit\" \"echo bye\"\n"
             "menu_down; menu_up; menu_big; menu_small; menu_exec\n");
    SeedText("entities", "start.ent",
             "{\n\"classname\" \"worldspawn\"\n\"wad\" \"gfx/base.wad\"\n}\n"
             "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 24\"\n\"angle\" \"90\"\n}\n"
             "{\n\"classname\" \"light\"\n\"origin\" \"0 0 100\"\n\"light\" \"300\"\n}\n"
             "{\n\"classname\" \"misc_model\"\n\"model\" \"progs/player.mdl\"\n\"origin\" \"8 8 8\"\n}\n");
}

// A terrain input: flags, the nine placement cvars, one more move (start, end, box mins), the
// two texture files with their sizes before them, then the heightmap (see fuzz_terrain.cpp).
std::vector<uint8_t> TerrainInput(uint8_t flags, const std::vector<float>& placement, const std::vector<float>& move,
                                  const std::vector<uint8_t>& texture, const std::vector<uint8_t>& detail,
                                  const std::vector<uint8_t>& heights)
{
    // The fixed part is 77 bytes: 1 for the flags, 36 for nine placement floats, 36 for nine move
    // floats and 4 for the two sizes. No counts are stored for the floats, so both vectors must
    // have exactly nine entries or everything after them shifts.
    KitWriter w;
    w.u8(flags);
    for (float f : placement)
        w.f32(f);
    for (float f : move)
        w.f32(f);
    // Each size must fit in 16 bits; a file of 65536 bytes would be recorded as 0 and its bytes
    // taken for what comes next. The heightmap needs no size, being whatever is left at the end.
    w.u16(uint16_t(texture.size()));
    w.u16(uint16_t(detail.size()));
    w.bytes.insert(w.bytes.end(), texture.begin(), texture.end());
    w.bytes.insert(w.bytes.end(), detail.begin(), detail.end());
    w.bytes.insert(w.bytes.end(), heights.begin(), heights.end());
    return w.bytes;
}

// Keeps the first width pixels of the first height rows. The row start moves by the source's width
// while only the new width is copied, so a 32-pixel crop takes 128 bytes from each row. The crop
// must not be larger than the source: a greater width would run into the next row, and past the
// end of the pixels on the last one.
KitImage CropImage(const KitImage& image, int width, int height)
{
    KitImage out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; y++) {
        const auto row = image.rgba.begin() + long(y) * image.width * 4;
        out.rgba.insert(out.rgba.end(), row, row + width * 4);
    }
    return out;
}

void TerrainSeeds()
{
    const std::vector<float> defaults = {8, -4096, -500, -4096, 20, 20, 4, 1, 40};
    // A fall onto the hills' middle from high above.
    const std::vector<float> fall = {1024, 4500, 2000, 1024, 4500, -4096, -16, -16, -24};
    // One byte per height, stored column after column, which is why a plain prefix of the array is
    // a set of whole columns.
    const std::vector<uint8_t> hills = Kit_HillsHeightmap();
    // The first 64 columns of the kit's hills (repeated by the target over the whole grid),
    // with its detail texture and a corner of its terrain texture.
    const std::vector<uint8_t> columns(hills.begin(), hills.begin() + 64 * KIT_HEIGHTMAP_SIDE);
    Seed("terrain", "hills.bin",
         TerrainInput(0, defaults, fall, Kit_MakeTga(CropImage(Kit_TerrainImage(), 32, 32)),
                      Kit_MakeTga(Kit_TerrainDetailImage()), columns));
    // Flat ground of one height, run-length coded textures of odd sizes, a fine unit grid.
    KitTgaOptions rle;
    rle.rle = true;
    // The heightmap is the single byte 77. The move goes from height 300 down to 0 with a slight
    // sideways drift, and its box mins are all zero.
    Seed("terrain", "flat.bin",
         TerrainInput(0, {1, 0, 0, 0, 1, 1, 1, 3, 7}, {10, 10, 300, 12, 9, 0, 0, 0, 0},
                      Kit_MakeTga(Kit_GradientImage(5, 3), rle), Kit_MakeTga(Kit_SolidImage(3, 7, 128, 128, 128), rle),
                      {77}));
    // A heightmap of the wrong size: the command keeps no terrain.
    Seed("terrain", "short.bin",
         TerrainInput(1, defaults, fall, Kit_MakeTga(Kit_GradientImage(4, 4)), {}, columns));
    // The placement alone: the ground at height 0 under the default textures' empty files.
    Seed("terrain", "placement.bin", TerrainInput(0, defaults, fall, {}, {}, {}));
}

// A save-slot input: records of a slot byte, a 16-bit length and the file's head.
void PutSlot(std::vector<uint8_t>& out, int slot, const std::vector<uint8_t>& head)
{
    // A record is three bytes plus the head: a five-byte head for slot 2 begins 02 05 00. The slot
    // is stored in one byte, so it must lie between 0 and 255.
    out.push_back(uint8_t(slot));
    PutFramed(out, head);
}

void SaveSlotSeeds(const std::vector<uint8_t>& real_save)
{
    std::vector<uint8_t> real;
    // The smaller of 600 and the real size is taken so that the end iterator stays inside a short
    // save; an empty save gives a record of length 0.
    PutSlot(real, 0, std::vector<uint8_t>(real_save.begin(), real_save.begin() + long(std::min<size_t>(real_save.size(), 600))));
    Seed("saveslots", "real.bin", real);
    // What the menu's own tests put in the slots: a comment of blanks shown as '_', one cut at
    // 39 characters, one longer than the 79 read, files that are no save, an old version, and
    // blanks and carriage returns around both lines.
    const std::string tail = "\n0.000000\n1\nstart\n3.500000\nm\n";
    // Slots without an entry, such as 1 and 9 to 18, get no record at all, whereas slot 7 gets one
    // of length 0, which is a different case for the reader. In slot 2 the letters A to D fill
    // exactly 39 characters, so the E's start right where the comment is cut.
    const std::pair<int, std::string> cases[] = {
        {0, "5\nEntrance_______________kills:__0/__3\n" + tail},
        {2, "5\nAAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDEEEEEEEEEEE\n" + tail},
        {3, "5\n" + std::string(200, 'x') + "\n"},
        {4, "\x89PNG\r\n\x1a\n binary"},
        {5, "hello world\n"},
        {6, "5\n"},
        {7, ""},
        {8, "4\nOld_save\n"},
        {19, "  5  \r\n  Last_slot  \r\n"},
        {21, "5\nNever_scanned\n"},
    };
    std::vector<uint8_t> all;
    for (const auto& [slot, text] : cases)
        PutSlot(all, slot, Kit_Bytes(text));
    Seed("saveslots", "menu_cases.bin", all);
}

// A loopback session on the sample start map: every message the server sends its client, the
// client's own sign-on and moves, and a save game made in the middle of it.
void SessionSeeds()
{
    // Asks for a client that is attached but not signed on, because the sign-on commands are sent
    // and recorded below.
    if (!Fuzz_LoopReady(false)) {
        fprintf(stderr, "make-fuzz-corpus: the sample level did not start\n");
        failures++;
        return;
    }
    std::vector<std::vector<uint8_t>> server_messages;
    // Takes up to 64 waiting messages and stops early when there is none or the connection fails.
    // Each is copied at once, since net_inmessage is one shared buffer that the next read
    // overwrites.
    auto capture = [&] {
        for (int i = 0; i < 64; i++) {
            const int got = NET_GetMessage(Fuzz_LoopClient());
            if (got <= 0)
                break;
            server_messages.emplace_back(net_inmessage.data, net_inmessage.data + net_inmessage.cursize);
        }
    };
    // Stands in for Fuzz_ServerFrame, which would read the client's messages and throw them away.
    // The clock moves by the same 0.05 that Fuzz_LoopReady puts in host_delta.
    auto frame = [&] {
        Fuzz_Run([] { Host_RunServerFrame(); });
        host_clock += 0.05;
        capture();
    };
    std::vector<std::vector<uint8_t>> client_messages;
    // Makes a message of the command byte, the text and its closing zero, so "begin" takes 7
    // bytes. It is recorded and sent, and then a frame runs so that the server handles it and its
    // answer is captured before the next command.
    auto command = [&](const char* text) {
        std::vector<uint8_t> bytes = {uint8_t(clc_command)};
        bytes.insert(bytes.end(), text, text + strlen(text) + 1);
        client_messages.push_back(bytes);
        Fuzz_LoopSend(bytes.data(), bytes.size());
        frame();
    };
    frame();
    // The server expects these in this order. They also become entries 0 to 2 of client_messages,
    // and the six moves after them entries 3 to 8; the seeds below pick messages by these
    // positions, so a command added here would shift them.
    for (const char* c : {"prespawn", "spawn", "begin"})
        command(c);
    for (int i = 0; i < 6; i++) {
        uint8_t move_data[64];
        MessageBuffer move = {0, 0, move_data, sizeof move_data, 0};
        SZ_PutByte(&move, clc_movement);
        SZ_PutFloat(&move, float(server_state.time));
        // The angles differ per move and axis: the move with i = 2 sends 0, 20 and 40.
        for (int k = 0; k < 3; k++)
            SZ_PutAngle(&move, float(10 * i * k));
        SZ_PutShort(&move, 200);
        SZ_PutShort(&move, -50 * i);
        SZ_PutShort(&move, 0);
        // The low two bits of i run through the four button combinations, and only the fourth move
        // carries an impulse.
        SZ_PutByte(&move, i & 3);
        SZ_PutByte(&move, i == 3 ? 1 : 0);
        client_messages.emplace_back(move_data, move_data + move.cursize);
        Fuzz_LoopSend(move_data, size_t(move.cursize));
        frame();
    }
    for (const char* c : {"say hello", "name fuzzer", "color 3 4", "kill", "ping", "god", "give s 20"})
        command(c);

    // Run through Fuzz_Run so that a recoverable error in the save command does not end the tool.
    // The file lands in the writable game folder, from where the next two lines read it back.
    Fuzz_Run([] { Cmd_RunLine("save fuzzseed", CMDORIGIN_LOCAL); });
    Seed("save", "session.sav", Kit_ReadFile(Fuzz_GameDir() + "/fuzzseed.sav"));
    SaveSlotSeeds(Kit_ReadFile(Fuzz_GameDir() + "/fuzzseed.sav"));

    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& m : server_messages)
        PutFramed(stream, m);
    Seed("clparse", "session.bin", stream);
    // The first eight messages also become seeds of their own, so the parser has short inputs
    // beside the long session.
    for (size_t i = 0; i < server_messages.size() && i < 8; i++) {
        std::vector<uint8_t> one;
        PutFramed(one, server_messages[i]);
        Seed("clparse", "message" + std::to_string(i) + ".bin", one);
    }

    // The demo: the track line, then each message with its length and three view angles.
    std::vector<uint8_t> demo = Kit_Bytes("-1\n");
    for (const std::vector<uint8_t>& m : server_messages) {
        KitWriter w;
        // The demo stores the full size in 32 bits, so nothing is cut as in PutFramed. With the
        // three angles, 16 bytes come before each message.
        w.i32(int32_t(m.size()));
        for (int k = 0; k < 3; k++)
            w.f32(0);
        demo.insert(demo.end(), w.bytes.begin(), w.bytes.end());
        demo.insert(demo.end(), m.begin(), m.end());
    }
    Seed("demo", "session.dem", demo);

    // The first byte tells the target whether to sign the client on before it reads the messages.
    // The three sign-on commands therefore go behind a 0, and the moves and later commands, which
    // need a spawned player, behind a 1.
    std::vector<uint8_t> unsigned_stream = {0}, signed_stream = {1};
    for (size_t i = 0; i < client_messages.size(); i++)
        PutFramed(i < 3 ? unsigned_stream : signed_stream, client_messages[i]);
    Seed("svread", "signon.bin", unsigned_stream);
    Seed("svread", "moves.bin", signed_stream);
    SeedText("svcmd", "signon.txt", std::string(1, '\0') + "prespawn\nspawn\nbegin\n");
    SeedText("svcmd", "play.txt", std::string(1, '\1') +
                                      "say hello\nsay_team hi\nname fuzzer\ncolor 3 4\nkill\nping\n"
                                      "god\nnotarget\nnoclip\nfly\ngive s 20\nstatus\npause\npause\n");

    // Datagram packets: a reliable command, an acknowledgement, an unreliable move.
    std::vector<uint8_t> packets;
    std::vector<uint8_t> payload(client_messages[0]);
    PutFramed(packets, Fuzz_DataPacket(DGF_RELIABLE | DGF_END, 0, payload.data(), payload.size()));
    PutFramed(packets, Fuzz_DataPacket(DGF_ACK, 0, nullptr, 0));
    // Entry 4 is the second of the recorded moves. It may use sequence 0 again because unreliable
    // packets are numbered apart from reliable ones, as in FuzzPeer.
    payload = client_messages[4];
    PutFramed(packets, Fuzz_DataPacket(DGF_UNRELIABLE, 0, payload.data(), payload.size()));
    // The 7-byte "spawn" message is split into 3 and 4 bytes. The first packet lacks DGF_END and
    // the second has it, with sequences 1 and 2 following the 0 used above, so the receiver has to
    // join the fragments.
    const std::vector<uint8_t> half(client_messages[1].begin(), client_messages[1].begin() + 3);
    const std::vector<uint8_t> rest(client_messages[1].begin() + 3, client_messages[1].end());
    PutFramed(packets, Fuzz_DataPacket(DGF_RELIABLE, 1, half.data(), half.size()));
    PutFramed(packets, Fuzz_DataPacket(DGF_RELIABLE | DGF_END, 2, rest.data(), rest.size()));
    Seed("datagram", "session.bin", packets);

    std::vector<uint8_t> control;
    PutFramed(control, Fuzz_ConnectRequest());
    for (int request : {CTL_REQ_SERVERINFO, CTL_REQ_PLAYERINFO, CTL_REQ_RULEINFO}) {
        // The four zeros hold the place of the header word, which contains the packet's total size
        // and can only be filled in once the body is complete.
        std::vector<uint8_t> p = {0, 0, 0, 0, uint8_t(request)};
        if (request == CTL_REQ_SERVERINFO) {
            for (const char* c = NET_GAME_NAME; *c; c++)
                p.push_back(uint8_t(*c));
            p.push_back(0);
            p.push_back(uint8_t(NET_CONTROL_VERSION));
        } else {
            p.push_back(0);
        }
        // The size counts the header word itself: a player request is 4 + 1 + 1 = 6 bytes, so its
        // word is DGF_CONTROL with 6 in the low bits. The loop writes it with the highest byte
        // first, as Fuzz_ConnectRequest does.
        const uint32_t word = DGF_CONTROL | uint32_t(p.size());
        for (int i = 0; i < 4; i++)
            p[size_t(i)] = uint8_t(word >> (24 - 8 * i));
        PutFramed(control, p);
    }
    Seed("control", "requests.bin", control);

    // The stateful server: two peers connect; one signs on, the other stops halfway.
    std::vector<uint8_t> records;
    // The length is a single byte, so a longer body is cut to 255 and the count still matches what
    // follows. For example, record(6, 0, {4}) appends 06 00 01 04.
    auto record = [&records](int op, int peer, const std::vector<uint8_t>& body) {
        records.push_back(uint8_t(op));
        records.push_back(uint8_t(peer));
        records.push_back(uint8_t(body.size() < 255 ? body.size() : 255));
        records.insert(records.end(), body.begin(), body.begin() + long(body.size() < 255 ? body.size() : 255));
    };
    const std::vector<uint8_t> one = {1};
    record(2, 0, {});
    record(2, 1, {});
    record(6, 0, one);
    record(5, 0, one);
    record(5, 1, one);
    for (const char* c : {"prespawn", "spawn", "begin"}) {
        // The body is the bare command text, without the command byte that the recorded client
        // messages start with.
        record(7, 0, Kit_Bytes(c));
        record(6, 0, {4});
        record(5, 0, one);
    }
    record(7, 1, Kit_Bytes("prespawn"));
    // This body is a complete recorded message, command byte included. It was built in a 64-byte
    // buffer, so the 255 limit does not touch it.
    record(4, 0, client_messages[4]);
    record(6, 0, {7});
    record(0, 3, Fuzz_ConnectRequest());
    record(1, 1, {0, 1, 0, 9, 0, 0, 0, 0, 4});
    Seed("server", "two_peers.bin", records);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-fuzz-corpus DIR\n");
        return 2;
    }
    // Made absolute before the engine starts, so the later writes do not depend on the working
    // folder at that time.
    out_dir = std::filesystem::absolute(argv[1]).string();
    // Only the first call in a process takes effect, so the server part must be asked for here;
    // the Fuzz_Init inside Fuzz_LoopReady then does nothing. It must also come before the seed
    // functions, since GameFile needs the file system.
    Fuzz_Init(FUZZ_SERVER);
    MapSeeds();
    ModelSeeds();
    LibrarySeeds();
    ImageSeeds();
    ScriptSeeds();
    TerrainSeeds();
    SessionSeeds();
    std::error_code ignored;
    // With the error_code overload, a scratch folder that cannot be removed neither throws nor
    // changes the exit code.
    std::filesystem::remove_all(out_dir + "/.work", ignored);
    // Gives 1 when any problem was counted, even though the other seeds were written; 2 is kept
    // for wrong usage.
    return failures ? 1 : 0;
}
