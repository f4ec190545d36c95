// Server-message parsing: every bad message ends the game with its own text and nothing else,
// entity updates written by the protocol encoder land in the entity table as sent, the
// sign-on replies go out byte for byte, and mangled sign-on data never crashes the client.
#include "tests/client/client_fixture.h"

#include "foundation/host_error.h"
#include "foundation/rng.h"

using namespace client_test;

namespace {

// Feeds server messages to the client parser, written byte by byte for malformed cases and through
// the protocol encoder for valid ones, and checks the global client state or the error text that
// results. A test starts the client, sets the player count where slots matter, delivers the bytes
// and parses them; the parse helper returns the text of the error that ended the game, or an empty
// text. The sign-on tests look the other way, at the commands the client queues in its reliable
// message. The last test damages a valid stream at random and checks that the entity counts stay
// within their tables.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Appends four bytes, low byte first, so 14 becomes 0E 00 00 00. The shift works on an unsigned
// value, which keeps it well defined for negative numbers too.
void AppendLong(std::vector<uint8_t>& out, int value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(uint32_t(value) >> (8 * i)));
}

// A raw message and the complete error text expected from it; the comparison is exact, so a
// changed wording fails the test.
struct BadMessage {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
};

TEST(ClientParse, BadMessagesEndTheGameWithTheirOwnText)
{
    // Stats run from 0 to 31, so 32 is the first index out of range.
    std::vector<uint8_t> stat32 = Bytes({svc_updatestat, 32});
    AppendLong(stat32, 7);
    std::vector<uint8_t> version14 = Bytes({svc_version});
    AppendLong(version14, 14);
    // Most indexes sit just past their limit: slot 4 of 4 players, entity 2048 where 2047 is the
    // last. Shorts are sent low byte first, so 0x88 0x13 is 5000, and they are signed, so 0xff
    // 0xff is -1. The sound packs its entity above three channel bits: 0x4000 >> 3 = 2048. A first
    // byte of 0x80 or more is an entity update, which makes 127 the highest plain message number.
    const BadMessage cases[] = {
        {"stat 32", stat32, "svc_updatestat: 32 is invalid"},
        {"light style 64", Bytes({svc_lightstyle, 64, 'm', 0}), "svc_lightstyle > MAX_LIGHTSTYLES"},
        {"name for the slot equal to maxclients", Bytes({svc_updatename, 4, 'x', 0}),
         "CL_ParseServerMessage: svc_updatename > MAX_SCOREBOARD"},
        {"frags for the slot equal to maxclients", Bytes({svc_updatefrags, 4, 1, 0}),
         "CL_ParseServerMessage: svc_updatefrags > MAX_SCOREBOARD"},
        {"colours for slot 200", Bytes({svc_updatecolors, 200, 0x12}),
         "CL_ParseServerMessage: svc_updatecolors > MAX_SCOREBOARD"},
        {"baseline of entity 2048", Bytes({svc_spawnbaseline, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "CL_EntityNum: 2048 is an invalid number"},
        {"update of entity 2048", Bytes({0x80 | UPD_MOREBYTE1, UPD_LONGNUMBER >> 8, 0x00, 0x08}),
         "CL_EntityNum: 2048 is an invalid number"},
        {"update with colour map 5 of 4 players", Bytes({0x81, UPD_COLORMAP >> 8, 3, 5}), "i >= cl.maxclients"},
        {"sound on entity 2048", Bytes({svc_sound, 0, 0x00, 0x40, 1, 0, 0, 0, 0, 0, 0}),
         "CL_ParseStartSoundPacket: ent = 2048"},
        {"setview 5000", Bytes({svc_setview, 0x88, 0x13}), "svc_setview: 5000 is an invalid entity number"},
        {"setview -1", Bytes({svc_setview, 0xff, 0xff}), "svc_setview: -1 is an invalid entity number"},
        {"message 0", Bytes({0}), "CL_ParseServerMessage: Illegible server message"},
        {"message 21", Bytes({21}), "CL_ParseServerMessage: Illegible server message"},
        {"message 40", Bytes({40}), "CL_ParseServerMessage: Illegible server message"},
        {"message 46", Bytes({46}), "CL_ParseServerMessage: Illegible server message"},
        {"message 127", Bytes({svc_nop, 127}), "CL_ParseServerMessage: Illegible server message"},
        {"stat without its value", Bytes({svc_updatestat, 3, 1}), "CL_ParseServerMessage: Bad server message"},
        {"update cut inside its bits", Bytes({0x81}), "CL_ParseServerMessage: Bad server message"},
        {"client data cut short", Bytes({svc_clientdata, 0x00, 0x02}), "CL_ParseServerMessage: Bad server message"},
        {"protocol 14", version14, "CL_ParseServerMessage: Server is protocol 14 instead of 15"},
        {"sign-on stage repeated", Bytes({svc_signonnum, 1, svc_signonnum, 1}), "Received signon 1 when at 1"},
        {"temporary entity 30", Bytes({svc_temp_entity, 30}), "CL_ParseTEnt: bad type"},
        {"StaticFX version 2", Bytes({svc_temp_entity, TE_STATICFX, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}),
         "StaticFX proto unsuported version 2"},
    };
    for (const BadMessage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends the game, so the next one needs a fresh client, and the player count is
        // set again after the restart.
        StartClient();
        SetPlayers(4);
        Deliver(c.bytes);
        EXPECT_EQ(ParseAndCatch(), c.error);
    }
}

// Colour map numbers in an update count from 1, so with 4 players 4 is still valid and selects
// scores[3]. The error case above uses 5, the first number beyond.
TEST(ClientParse, ColourMapIndexUpToMaxclientsIsAPlayerTable)
{
    StartClient();
    SetPlayers(4);
    Deliver(Bytes({0x81, UPD_COLORMAP >> 8, 3, 4}));
    EXPECT_EQ(ParseAndCatch(), "");
    EXPECT_EQ(client_entities[3].colormap, &cl.scores[3].translations[0][0]);
}

// The update serves twice, as input to the encoder and as the values expected in the entity table.
struct UpdateCase {
    const char* name;
    EntityUpdate update;
};

// The update the encoder writes is what the client holds afterwards; absent fields come
// from the baseline (alpha and scale 1, glow 0).
TEST(ClientParse, EntityUpdatesDecodeAsTheEncoderWroteThem)
{
    EntityBaselineMsg baseline = {};
    baseline.modelindex = 0;
    baseline.frame = 2;
    baseline.origin = {16, -32, 8};
    baseline.angles = {0, 90, 0};

    // Fills the fields that the bits leave out with the baseline's values, because that is what
    // the client falls back to. The whole record can then be compared without regard to which
    // fields were sent.
    auto make = [&](int number, uint32_t bits) {
        EntityUpdate u = {};
        u.number = number;
        u.bits = bits;
        u.frame = baseline.frame;
        u.origin = baseline.origin;
        u.angles = baseline.angles;
        u.alpha = u.scale = 1;
        return u;
    };
    std::vector<UpdateCase> cases;
    {
        EntityUpdate u = make(255, UPD_ORIGIN_X | UPD_ORIGIN_Z);
        // Only x and z are sent; y repeats the baseline's -32 and has to come from there.
        u.origin = {100.5f, -32, -64};
        cases.push_back({"entity 255 with a byte number", u});
    }
    {
        // 256 is the first number that does not fit in a byte, so the encoder has to switch to the
        // short form.
        EntityUpdate u = make(256, UPD_ANGLE_YAW | UPD_ORIGIN_Y);
        u.origin.y = 1024;
        u.angles.y = -45;
        cases.push_back({"entity 256 with a short number", u});
    }
    {
        EntityUpdate u = make(7, UPD_FRAME | UPD_FRAMEHIGH);
        // 300 is 1 * 256 + 44, so it needs the high frame byte as well as the low one.
        u.frame = 300;
        cases.push_back({"frame 300", u});
    }
    {
        EntityUpdate u = make(8, UPD_GLOW);
        u.glow_size = 120;
        u.glow_red = 1;
        u.glow_green = 0.5f;
        u.glow_blue = 0.25f;
        cases.push_back({"glow only", u});
    }
    {
        EntityUpdate u = make(9, UPD_SCALE);
        u.scale = 2.5f;
        cases.push_back({"scale", u});
    }
    {
        EntityUpdate u = make(10, UPD_ALPHA | UPD_SKIN | UPD_EFFECTS);
        u.alpha = 0.25f;
        u.skin = 3;
        u.effects = 8;
        cases.push_back({"alpha, skin and effects", u});
    }
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartClient();
        SetPlayers(1);
        Message m;
        Proto_WriteSpawnBaseline(&m.buf, c.update.number, baseline);
        Proto_WriteTime(&m.buf, 1.0f);
        // The second time makes 1.0 the previous message's time. The entity had no update then, so
        // the parser must treat it as newly seen.
        Proto_WriteTime(&m.buf, 1.1f);
        Proto_WriteEntityUpdate(&m.buf, c.update);
        Deliver(m.bytes());
        ASSERT_EQ(ParseAndCatch(), "");
        const RenderEntity& ent = client_entities[c.update.number];
        // The count is one more than the highest number seen, so that loops below it reach this
        // entity.
        EXPECT_EQ(cl.num_entities, c.update.number + 1);
        EXPECT_EQ(ent.frame, c.update.frame);
        EXPECT_EQ(ent.skin, c.update.skin);
        EXPECT_EQ(ent.effects, c.update.effects);
        for (int axis = 0; axis < 3; axis++) {
            // Positions and angles lose precision on the wire, so they are compared loosely; 1.5
            // degrees is just over one step of a byte angle, 360 / 256 = 1.41.
            EXPECT_NEAR(ent.msg_origins[0][axis], c.update.origin[axis], 0.125f) << axis;
            EXPECT_NEAR(ent.msg_angles[0][axis], c.update.angles[axis], 1.5f) << axis;
        }
        EXPECT_FLOAT_EQ(ent.alpha, c.update.alpha);
        EXPECT_FLOAT_EQ(ent.scale, c.update.scale);
        EXPECT_FLOAT_EQ(ent.glow_size, c.update.glow_size);
        EXPECT_FLOAT_EQ(ent.glow_red, c.update.glow_red);
        EXPECT_FLOAT_EQ(ent.glow_green, c.update.glow_green);
        EXPECT_FLOAT_EQ(ent.glow_blue, c.update.glow_blue);
        // Not in the previous message: it snaps to its place and restarts its trail.
        EXPECT_TRUE(ent.forcelink);
        EXPECT_FLOAT_EQ(ent.trail_strength, 9);
        EXPECT_EQ(ent.origin.x, ent.msg_origins[0].x);
    }
}

TEST(ClientParse, EntityInConsecutiveMessagesKeepsBothPositions)
{
    StartClient();
    // Sends one message holding a time and an x position for entity 5, and returns the parse
    // result.
    auto frame = [](float time, float x) {
        Message m;
        SZ_PutByte(&m.buf, svc_time);
        SZ_PutFloat(&m.buf, time);
        EntityUpdate u = {};
        u.number = 5;
        u.bits = UPD_ORIGIN_X;
        u.origin = {x, 0, 0};
        u.alpha = u.scale = 1;
        Proto_WriteEntityUpdate(&m.buf, u);
        Deliver(m.bytes());
        return ParseAndCatch();
    };
    ASSERT_EQ(frame(1.0f, 10), "");
    // The first sighting set this flag. It is cleared by hand, as nothing here links the entities,
    // so that the check below shows whether the second update sets it again.
    client_entities[5].forcelink = 0;
    ASSERT_EQ(frame(1.1f, 20), "");
    EXPECT_FALSE(client_entities[5].forcelink);
    // The second update moves the earlier position to index 1 and stores its own at index 0, the
    // pair that interpolation works between.
    EXPECT_FLOAT_EQ(client_entities[5].msg_origins[1].x, 10);
    EXPECT_FLOAT_EQ(client_entities[5].msg_origins[0].x, 20);
}

TEST(ClientParse, StatesOfTheLevelFollowTheirMessages)
{
    StartClient();
    SetPlayers(4);
    Message m;
    // Style 63, slot 3 of 4, stat 31 and entity 2047 are the last valid indexes, the accepted side
    // of the limits tested above.
    Proto_WriteLightStyle(&m.buf, 63, "azaz");
    Proto_WriteUpdateName(&m.buf, 3, "a name far longer than the thirty-one characters kept");
    Proto_WriteUpdateFrags(&m.buf, 2, -5);
    Proto_WriteUpdateStat(&m.buf, 31, 1234);
    Proto_WriteCommandOnly(&m.buf, svc_killedmonster);
    Proto_WriteCommandOnly(&m.buf, svc_foundsecret);
    Proto_WriteSetView(&m.buf, 2047);
    Proto_WriteSetPause(&m.buf, 1);
    Deliver(m.bytes());
    ASSERT_EQ(ParseAndCatch(), "");
    EXPECT_STREQ(light_styles[63].map, "azaz");
    EXPECT_EQ(light_styles[63].length, 4);
    // Names are cut to 31 characters, which leaves "a name far longer than the thir".
    EXPECT_EQ(std::string(cl.scores[3].name), std::string("a name far longer than the thirty-one").substr(0, 31));
    EXPECT_EQ(cl.scores[2].frags, -5);
    EXPECT_EQ(cl.stats[31], 1234);
    EXPECT_EQ(cl.stats[STAT_MONSTERS], 1);
    EXPECT_EQ(cl.stats[STAT_SECRETS], 1);
    EXPECT_EQ(cl.viewentity, 2047);
    EXPECT_EQ(cl.paused, 1);
}

TEST(ClientParse, ExpansionClientDataTurnsTheWeaponIndexIntoItsBit)
{
    StartClient();
    const int saved = com_standard_game;
    com_standard_game = 0;
    ClientDataMsg data = {};
    data.view_height = 22;
    data.health = 100;
    data.items = 0x11;
    // On the wire the weapon travels as an index, and the client has to turn it back into a bit: 5
    // becomes 32. Index 31 is the sign bit, which is why the stat is compared as unsigned.
    for (int weapon : {0, 5, 31}) {
        SCOPED_TRACE(weapon);
        data.active_weapon = 1 << weapon;
        Message m;
        Proto_WriteClientData(&m.buf, data, 0);
        Deliver(m.bytes());
        ASSERT_EQ(ParseAndCatch(), "");
        EXPECT_EQ(uint32_t(cl.stats[STAT_ACTIVEWEAPON]), 1u << weapon);
        EXPECT_EQ(cl.stats[STAT_HEALTH], 100);
        EXPECT_EQ(cl.items, 0x11);
    }
    com_standard_game = saved;
}

// Copies what the client has queued for reliable sending, so later changes to the buffer do not
// affect the result.
std::vector<uint8_t> ReliableBytes()
{
    return {client_conn.message.data, client_conn.message.data + client_conn.message.cursize};
}

// Builds the expected form of a client command: the command byte, the text, then a terminating
// zero.
std::vector<uint8_t> Command(const std::string& text)
{
    std::vector<uint8_t> out = {clc_command};
    out.reserve(text.size() + 2);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

TEST(ClientSignon, RepliesOfEachStage)
{
    StartClient();
    Cvar_Set("_cl_name", "Ranger");
    // One number holds both colours, 52 = 3 * 16 + 4, which is why the reply reads "color 3 4".
    Cvar_Set("_cl_color", "52");
    snprintf(client_conn.spawn_parms, sizeof client_conn.spawn_parms, "sp 1 2");

    // Stage 2 sends three separate commands in a fixed order, name, colours and spawn, each with
    // its own command byte and zero.
    std::vector<uint8_t> stage2 = Command("name \"Ranger\"\n");
    for (const auto& part : {Command("color 3 4\n"), Command("spawn sp 1 2")})
        stage2.insert(stage2.end(), part.begin(), part.end());
    const std::vector<uint8_t> expected[] = {Command("prespawn"), stage2, Command("begin"), {}};
    for (int stage = 1; stage <= 4; stage++) {
        SCOPED_TRACE(stage);
        // Replies are appended to the reliable message, so without the reset each stage would be
        // compared together with the ones before it.
        SZ_Reset(&client_conn.message);
        client_conn.signon = stage;
        CL_AnswerSignon();
        EXPECT_EQ(ReliableBytes(), expected[stage - 1]);
    }
}

TEST(ClientSignon, SpawnTextTooLongForTheReliableMessageEndsTheGame)
{
    StartClient();
    std::string long_parms(2000, 'x');
    // The copy is cut to the size of the field, so the text fills spawn_parms without running past
    // it.
    snprintf(client_conn.spawn_parms, sizeof client_conn.spawn_parms, "%s", long_parms.c_str());
    client_conn.signon = 2;
    Core_ClearConsole();
    EXPECT_THROW(CL_AnswerSignon(), HostAbort);
    // The error has to come before any write past the end, so the buffer must still be within its
    // size afterwards.
    EXPECT_LE(client_conn.message.cursize, client_conn.message.maxsize);
    EXPECT_NE(LastHostError().find("CL_AnswerSignon"), std::string::npos);
}

TEST(ClientSignon, FirstEntityUpdateAfterStageThreeCompletesTheSignon)
{
    StartClient();
    Message m;
    Proto_WriteSignonNum(&m.buf, 1);
    // Stage 2 is left out: a stage may skip ahead, but a repeated one is an error.
    Proto_WriteSignonNum(&m.buf, 3);
    EntityUpdate u = {};
    // The update sets no field bits, so its mere arrival is what completes the sign-on.
    u.number = 1;
    u.alpha = u.scale = 1;
    Proto_WriteEntityUpdate(&m.buf, u);
    Deliver(m.bytes());
    ASSERT_EQ(ParseAndCatch(), "");
    EXPECT_EQ(client_conn.signon, SIGNON_COMPLETE);
}

// A valid sign-on stream (baselines, statics, sounds, styles, names, client data, updates,
// temporary entities) with bytes changed and cut at random: every outcome is a clean parse
// or a recoverable error, never an access outside a table (the sanitizers watch).
TEST(ClientParse, MangledSignonDataNeverCrashes)
{
    StartClient();
    Message m;
    EntityBaselineMsg baseline = {};
    baseline.frame = 1;
    baseline.origin = {64, 64, 24};
    // Covers both ends of the table, and 300 because the update further down uses that entity.
    for (int n : {1, 2, 300, 2047})
        Proto_WriteSpawnBaseline(&m.buf, n, baseline);
    Proto_WriteSpawnStatic(&m.buf, baseline);
    Proto_WriteSpawnStatic2(&m.buf, baseline, 0.5f);
    StaticSoundMsg ss = {{1, 2, 3}, 1, 255, 64};
    Proto_WriteStaticSound(&m.buf, ss);
    // The stages have to rise through the stream, 2 here and 3 later, or even the undamaged data
    // would be refused.
    Proto_WriteSignonNum(&m.buf, 2);
    Proto_WriteTime(&m.buf, 3.5f);
    for (int slot = 0; slot < 4; slot++) {
        Proto_WriteUpdateName(&m.buf, slot, "someone");
        Proto_WriteUpdateFrags(&m.buf, slot, slot);
        Proto_WriteUpdateColors(&m.buf, slot, 0x4d);
    }
    // Steps of 9 from 0 end exactly on 63, the last valid style.
    for (int style = 0; style < 64; style += 9)
        Proto_WriteLightStyle(&m.buf, style, "abcdefghijklmnopqrstuvwxyzyxwvutsrqponmlkjihgfedcba");
    Proto_WriteUpdateStat(&m.buf, 11, 3);
    Proto_WriteSetAngle(&m.buf, {10, 20, 0});
    ClientDataMsg data = {};
    data.view_height = 22;
    data.velocity = {320, -16, 0};
    data.health = 100;
    Proto_WriteClientData(&m.buf, data, 1);
    Proto_WriteSignonNum(&m.buf, 3);
    EntityUpdate u = {};
    u.number = 300;
    u.bits = UPD_ORIGIN_X | UPD_FRAME | UPD_FRAMEHIGH | UPD_GLOW | UPD_ALPHA;
    // 513 is 2 * 256 + 1, so both frame bytes are sent and can be damaged.
    u.frame = 513;
    u.alpha = 0.5f;
    u.scale = 1;
    Proto_WriteEntityUpdate(&m.buf, u);
    SoundMsg sound = {5, 1, 2, 200, 0.5f, {1, 1, 1}};
    Proto_WriteSound(&m.buf, sound);
    TempEntityMsg te = {};
    te.type = TE_BIGBLAST;
    Proto_WriteTempEntity(&m.buf, te);
    te.type = TE_RAINBOX;
    te.count = 40;
    Proto_WriteTempEntity(&m.buf, te);
    Proto_WriteStringMessage(&m.buf, svc_print, "text\n");
    const std::vector<uint8_t> valid = m.bytes();

    StartClient();
    SetPlayers(4);
    Deliver(valid);
    // The undamaged stream has to parse without error first; otherwise many rounds would stop at
    // the same early fault and the later messages would go untested.
    ASSERT_EQ(ParseAndCatch(), "");

    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    Rng_Seed(1234);
    for (int round = 0; round < 400; round++) {
        std::vector<uint8_t> bytes = valid;
        const int changes = 1 + Rng_Next() % 4;
        for (int i = 0; i < changes; i++)
            bytes[size_t(Rng_Next()) % bytes.size()] = static_cast<uint8_t>(Rng_Next());
        // About a third of the rounds are also cut short. The new length is a remainder of the
        // size, so it is below the full length and may be 0.
        if (Rng_Next() % 3 == 0)
            bytes.resize(size_t(Rng_Next()) % bytes.size());
        StartClient();
        SetPlayers(4);
        Deliver(bytes);
        // The result is dropped on purpose, since a clean parse and a reported error are both
        // acceptable here.
        ParseAndCatch();
        // Also has to hold when the parse stopped half way, as the counts may have been raised
        // before the error.
        EXPECT_LE(cl.num_entities, MAX_CLIENT_ENTITIES);
        EXPECT_LE(cl.num_statics, MAX_STATIC_ENTITIES);
    }
}

}  // namespace
