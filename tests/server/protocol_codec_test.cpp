// The protocol codec: the exact bytes each structured message puts on the wire, and that the
// readers rebuild what the writers wrote (the client stays in step with the server).
#include "common/protocol.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/msg.h"
#include "net/net.h"

namespace {

using Bytes = std::vector<uint8_t>;

// buf.data points into this same object's storage, so a copied or moved FixedBuffer would still
// write into the first one; declare it where it is used. The 4096 bytes start uninitialised, and
// only the first buf.cursize of them mean anything.
struct FixedBuffer {
    uint8_t storage[4096];
    MessageBuffer buf{};
    FixedBuffer()
    {
        buf.data = storage;
        buf.maxsize = sizeof storage;
    }
    // Returns a copy, cut at cursize, so the result can be compared or fed to SetIncoming without
    // touching the writer's buffer.
    Bytes bytes() const { return {storage, storage + buf.cursize}; }
};

// Puts the bytes where the NetMsg readers look and rewinds the read position, standing in for a
// received packet. The storage is static because net_inmessage keeps pointing at it after the
// return, and the next call overwrites it. The ASSERT leaves only this helper, so the calling test
// would go on with the previous message still in place.
void SetIncoming(const Bytes& bytes)
{
    static uint8_t storage[8192];
    ASSERT_LE(bytes.size(), sizeof storage);
    // An empty vector may give a null data(), which memcpy must not be handed even for zero bytes.
    if (!bytes.empty())
        memcpy(storage, bytes.data(), bytes.size());
    net_inmessage.data = storage;
    net_inmessage.maxsize = sizeof storage;
    net_inmessage.cursize = int(bytes.size());
    NetMsg_ReadStart();
}

// Joins the parts in order, so a case can mix literal bytes with the named float patterns below.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// IEEE single floats, low byte first: 1.0f is 0x3F800000 and so travels as 00 00 80 3F.
const Bytes F_ONE = {0x00, 0x00, 0x80, 0x3F};
const Bytes F_HALF = {0x00, 0x00, 0x00, 0x3F};
const Bytes F_QUARTER = {0x00, 0x00, 0x80, 0x3E};
const Bytes F_TWO = {0x00, 0x00, 0x00, 0x40};
const Bytes F_FOUR = {0x00, 0x00, 0x80, 0x40};

// Alpha and scale start at 1, not 0, because the reader resets them to 1 when their bits are
// absent. The round trip compares them in each case, so a zero here would fail in those that don't
// send them.
EntityUpdate Update(int number, uint32_t bits)
{
    EntityUpdate u{};
    u.number = number;
    u.bits = bits;
    u.alpha = u.scale = 1;
    return u;
}

// One update and the whole message expected for it, from the command byte through the last field.
struct EntityCase {
    const char* what;
    EntityUpdate update;
    Bytes bytes;
};

std::vector<EntityCase> EntityCases()
{
    std::vector<EntityCase> cases;
    {
        // Coordinates travel as 16-bit counts of eighths, low byte first: 10 * 8 = 80, sent as 50
        // 00. The first byte 0x82 is the command flag 0x80 with the origin x bit 0x02.
        EntityUpdate u = Update(255, UPD_ORIGIN_X);
        u.origin.x = 10;
        cases.push_back({"number 255 is a byte", u, {0x82, 0xFF, 0x50, 0x00}});
    }
    {
        // 256 no longer fits a byte, so the writer adds two flags the caller did not set: 0x01 in
        // the first byte announces a second bits byte, whose 0x40 marks the number as a short, 00
        // 01.
        EntityUpdate u = Update(256, UPD_ORIGIN_X);
        u.origin.x = 10;
        cases.push_back({"number 256 is a short and needs the second bits byte", u,
                         {0x83, 0x40, 0x00, 0x01, 0x50, 0x00}});
    }
    {
        // 300 is 0x12C: the low byte 0x2C is 44 and the high byte is 1. The high byte's flag sits
        // in the third bits byte, so the second is sent as 0x80 just to announce it.
        EntityUpdate u = Update(3, UPD_FRAME | UPD_FRAMEHIGH);
        u.frame = 300;
        cases.push_back({"frame 300 sends 44 and its high byte 1", u, {0xC1, 0x80, 0x40, 0x03, 44, 1}});
    }
    {
        // The third bits byte 0x3C has four bits set, and four floats follow: size, red, green,
        // blue.
        EntityUpdate u = Update(3, UPD_GLOW);
        u.glow_size = 4;
        u.glow_red = 1;
        u.glow_green = 0.5f;
        u.glow_blue = 0.25f;
        cases.push_back({"glow alone needs three bits bytes", u,
                         Cat({{0x81, 0x80, 0x3C, 0x03}, F_FOUR, F_ONE, F_HALF, F_QUARTER})});
    }
    {
        EntityUpdate u = Update(3, UPD_SCALE);
        u.scale = 2;
        cases.push_back({"scale alone", u, Cat({{0x81, 0x80, 0x01, 0x03}, F_TWO})});
    }
    {
        EntityUpdate u = Update(3, UPD_ALPHA);
        u.alpha = 0.5f;
        cases.push_back({"alpha alone", u, Cat({{0x81, 0x80, 0x02, 0x03}, F_HALF})});
    }
    {
        // Origin and angles alternate by axis: x 50 00, pitch 40, y F4 FF, yaw C0, z 01 00, roll
        // 20. An angle is a byte of 256ths of a turn, so 90 is 64 (0x40) and -90 is 0xC0. Alpha
        // goes before scale although its flag is the higher one, and the frame's high byte comes
        // last, far from its low byte 0x23. The second bits byte is 0xBF, without 0x40, as number
        // 7 fits a byte.
        EntityUpdate u = Update(7, UPD_MODEL | UPD_FRAME | UPD_COLORMAP | UPD_SKIN | UPD_EFFECTS |
                                       UPD_ORIGIN_X | UPD_ANGLE_PITCH | UPD_ORIGIN_Y | UPD_ANGLE_YAW |
                                       UPD_ORIGIN_Z | UPD_ANGLE_ROLL | UPD_ALPHA | UPD_SCALE |
                                       UPD_GLOW | UPD_FRAMEHIGH | UPD_NOINTERP);
        u.modelindex = 5;
        u.frame = 0x123;
        u.colormap = 2;
        u.skin = 3;
        u.effects = 4;
        u.origin = {10, -1.5f, 0.125f};
        u.angles = {90, -90, 45};
        u.alpha = 0.5f;
        u.scale = 2;
        u.glow_size = 4;
        u.glow_red = 1;
        u.glow_green = 0.5f;
        u.glow_blue = 0.25f;
        cases.push_back({"every field in wire order", u,
                         Cat({{0xFF, 0xBF, 0x7F, 0x07, 0x05, 0x23, 0x02, 0x03, 0x04, 0x50, 0x00, 0x40,
                               0xF4, 0xFF, 0xC0, 0x01, 0x00, 0x20},
                              F_HALF, F_TWO, F_FOUR, F_ONE, F_HALF, F_QUARTER, {0x01}})});
    }
    return cases;
}

TEST(ProtocolCodec, EntityUpdatesAreByteExactAndReadBack)
{
    for (const EntityCase& c : EntityCases()) {
        SCOPED_TRACE(c.what);
        FixedBuffer out;
        Proto_WriteEntityUpdate(&out.buf, c.update);
        EXPECT_EQ(out.bytes(), c.bytes);
        // The size is computed apart from the writing, so a field added to one and not the other
        // shows up here.
        EXPECT_EQ(Proto_EntityUpdateSize(c.update), int(c.bytes.size()));

        SetIncoming(out.bytes());
        const int command = NetMsg_ReadByte();
        ASSERT_TRUE(command & UPD_COMMAND);
        const uint32_t bits = Proto_ReadEntityUpdateBits(command);
        // The reader returns the flags as they travelled, including those the writer added, such
        // as the long number flag for 256. The caller's own bits would therefore not compare
        // equal.
        EXPECT_EQ(bits, Proto_EntityUpdateWireBits(c.update.bits, c.update.number));
        EXPECT_EQ(Proto_ReadEntityNumber(bits), c.update.number);
        EntityUpdate read{};  // a baseline of zeros
        Proto_ReadEntityUpdateFields(bits, &read);
        EXPECT_FALSE(netmsg_bad_read);
        // Ending exactly at the message's length shows that no field was skipped or read twice; a
        // reader that stopped short would not set netmsg_bad_read.
        EXPECT_EQ(netmsg_read_pos, int(c.bytes.size()));
        EXPECT_EQ(read.frame, c.update.frame);
        EXPECT_EQ(read.modelindex, c.update.modelindex);
        EXPECT_FLOAT_EQ(read.alpha, c.update.alpha);
        EXPECT_FLOAT_EQ(read.scale, c.update.scale);
        EXPECT_FLOAT_EQ(read.glow_size, c.update.glow_size);
        EXPECT_FLOAT_EQ(read.glow_blue, c.update.glow_blue);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(read.origin[axis], c.update.origin[axis]);
            // One angle step is 360 / 256, about 1.41 degrees, hence the tolerance. It also pins
            // the sign: -90 has to come back as -90, not 270. The origins in the cases are exact
            // eighths, so they need no such slack.
            EXPECT_NEAR(read.angles[axis], c.update.angles[axis], 1.5);
        }
    }
}

TEST(ProtocolCodec, AbsentFieldsKeepTheBaselineButAlphaScaleAndGlowReset)
{
    EntityUpdate u = Update(9, UPD_FRAME);
    u.frame = 7;
    FixedBuffer out;
    Proto_WriteEntityUpdate(&out.buf, u);
    SetIncoming(out.bytes());
    const uint32_t bits = Proto_ReadEntityUpdateBits(NetMsg_ReadByte());
    ASSERT_EQ(Proto_ReadEntityNumber(bits), 9);
    // Unlike the round trip above, the state is filled first with values that differ from the
    // resets, so a kept field can be told from a reset one.
    EntityUpdate state{};
    state.frame = 0x205;  // the baseline's high byte stays
    state.skin = 6;
    state.origin = {1, 2, 3};
    state.alpha = 0.25f;
    state.scale = 3;
    state.glow_size = 100;
    Proto_ReadEntityUpdateFields(bits, &state);
    // Only the low byte was sent: 0x205 keeps its 0x200 and takes 0x07, giving 0x207.
    EXPECT_EQ(state.frame, 0x207);
    EXPECT_EQ(state.skin, 6);
    EXPECT_FLOAT_EQ(state.origin.y, 2);
    // These three do not inherit from the state passed in: without their bits, alpha and scale go
    // to 1 and glow size to 0, whatever was there before.
    EXPECT_FLOAT_EQ(state.alpha, 1);
    EXPECT_FLOAT_EQ(state.scale, 1);
    EXPECT_FLOAT_EQ(state.glow_size, 0);
}

// Client data with the optional fields at values that are not sent: the view height is the
// default, and pitch, punch, velocity, armor and weapon frame are zero. Only the weapon varies
// between callers.
ClientDataMsg PlainClientData(int weapon)
{
    ClientDataMsg d{};
    d.view_height = DEFAULT_VIEWHEIGHT;
    d.items = 0x11;
    d.on_ground = 1;
    d.weapon_model = 7;
    d.health = 100;
    d.current_ammo = 25;
    d.ammo[0] = 1;
    d.ammo[1] = 2;
    d.ammo[2] = 3;
    d.ammo[3] = 4;
    d.active_weapon = weapon;
    return d;
}

struct ClientDataCase {
    const char* what;
    ClientDataMsg data;
    int standard_game;
    Bytes bytes;
    int weapon_read_back;
};

TEST(ProtocolCodec, ClientDataIsByteExactAndTheActiveWeaponAlwaysTravels)
{
    // After the command byte and two bytes of flags come the items as four bytes, the weapon
    // model, the health as a short (64 00 is 100), the current ammo 0x19 = 25 and the four ammo
    // counts. The weapon byte is left off, since each case adds its own.
    const Bytes plain = {0x0F, 0x00, 0x46, 0x11, 0x00, 0x00, 0x00, 0x07, 0x64, 0x00, 0x19, 1, 2, 3, 4};
    ClientDataMsg full = PlainClientData(4);
    full.view_height = 30;
    full.ideal_pitch = -10;
    full.punch.x = 2;
    full.velocity = {320, 0, -100};
    full.in_water = 1;
    full.weapon_frame = 3;
    full.armor = 50;
    // In the standard game the weapon value is the byte itself. Otherwise the byte is the index of
    // its lowest set bit: 8 is 1 << 3 and sends 3. With no bit set 0xFF is sent, and the reader
    // turns it back into 0.
    const std::vector<ClientDataCase> cases = {
        {"standard game sends the weapon field", PlainClientData(4), 1, Cat({plain, {0x04}}), 4},
        {"expansion game sends the lowest weapon bit", PlainClientData(8), 0, Cat({plain, {0x03}}), 8},
        {"expansion game without a weapon still sends the byte", PlainClientData(0), 0,
         Cat({plain, {0xFF}}), 0},
        {"every optional field", full, 1,
         {0x0F, 0xA7, 0x7E, 0x1E, 0xF6, 0x02, 0x14, 0xFA, 0x11, 0x00, 0x00, 0x00, 0x03, 0x32, 0x07,
          0x64, 0x00, 0x19, 1, 2, 3, 4, 0x04},
         4},
    };
    for (const ClientDataCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixedBuffer out;
        Proto_WriteClientData(&out.buf, c.data, c.standard_game);
        SZ_PutByte(&out.buf, svc_nop);  // what follows in the datagram must stay in step
        EXPECT_EQ(out.bytes(), Cat({c.bytes, {svc_nop}}));

        SetIncoming(out.bytes());
        ASSERT_EQ(NetMsg_ReadByte(), svc_clientdata);
        // Not cleared here: the reader has to supply values for absent fields too, such as the
        // default view height, or the comparisons below would see leftovers.
        ClientDataMsg read;
        Proto_ReadClientData(&read, c.standard_game);
        EXPECT_EQ(NetMsg_ReadByte(), svc_nop);
        EXPECT_FALSE(netmsg_bad_read);
        EXPECT_EQ(read.active_weapon, c.weapon_read_back);
        EXPECT_FLOAT_EQ(read.view_height, c.data.view_height);
        EXPECT_FLOAT_EQ(read.ideal_pitch, c.data.ideal_pitch);
        EXPECT_EQ(read.items, c.data.items);
        EXPECT_EQ(read.armor, c.data.armor);
        EXPECT_EQ(read.weapon_frame, c.data.weapon_frame);
        EXPECT_EQ(read.in_water, c.data.in_water);
        EXPECT_EQ(read.health, 100);
        EXPECT_EQ(read.ammo[3], 4);
    }
    // Velocity travels in steps of 16, toward zero.
    SetIncoming(cases[3].bytes);
    NetMsg_ReadByte();
    ClientDataMsg read;
    Proto_ReadClientData(&read, 1);
    EXPECT_FLOAT_EQ(read.velocity.x, 320);
    // -100 / 16 is -6.25, cut to -6 (0xFA), and -6 * 16 is -96. Rounding down instead would give
    // -7 and read back as -112.
    EXPECT_FLOAT_EQ(read.velocity.z, -96);
    EXPECT_FLOAT_EQ(read.punch.x, 2);
}

TEST(ProtocolCodec, SoundSendsOnlyTheFieldsThatDifferFromTheDefaults)
{
    struct Case {
        int volume;
        float attenuation;
        Bytes bytes;
    };
    // The byte after the command flags what follows: 0x01 for volume, 0x02 for attenuation in
    // 64ths, so 0.5 sends 0x20. Entity and channel share a short, 3 * 8 + 2 = 26 = 0x1A. Then come
    // the sound index and the origin in eighths.
    const std::vector<Case> cases = {
        {255, 1.0f, {svc_sound, 0x00, 0x1A, 0x00, 0x05, 0x50, 0x00, 0x00, 0x00, 0xF8, 0xFF}},
        {128, 0.5f, {svc_sound, 0x03, 0x80, 0x20, 0x1A, 0x00, 0x05, 0x50, 0x00, 0x00, 0x00, 0xF8, 0xFF}},
        // The largest attenuation is cut to the largest byte rather than wrapping to none.
        {255, 4.0f, {svc_sound, 0x02, 0xFF, 0x1A, 0x00, 0x05, 0x50, 0x00, 0x00, 0x00, 0xF8, 0xFF}},
    };
    for (const Case& c : cases) {
        SoundMsg sound{3, 2, 5, c.volume, c.attenuation, {10, 0, -1}};
        FixedBuffer out;
        Proto_WriteSound(&out.buf, sound);
        EXPECT_EQ(out.bytes(), c.bytes);
        SetIncoming(out.bytes());
        NetMsg_ReadByte();
        SoundMsg read{};
        Proto_ReadSound(&read);
        EXPECT_EQ(read.entity, 3);
        EXPECT_EQ(read.channel, 2);
        EXPECT_EQ(read.sound_index, 5);
        EXPECT_EQ(read.volume, c.volume);
        // 4.0 * 64 is 256, one past a byte, so 255 is sent and 255 / 64 = 3.984375 comes back.
        EXPECT_FLOAT_EQ(read.attenuation, c.attenuation == 4.0f ? 255.0f / 64 : c.attenuation);
        EXPECT_FLOAT_EQ(read.origin.z, -1);
    }
    // Entity numbers above 4095 do not read back negative.
    SoundMsg far{5000, 7, 1, 255, 1.0f, {0, 0, 0}};
    // 5000 * 8 + 7 = 40007 is above 32767, so the reader has to take the packed short as unsigned.
    // Entity 4095 with channel 7 gives exactly 32767, the last value a signed read would survive.
    FixedBuffer out;
    Proto_WriteSound(&out.buf, far);
    SetIncoming(out.bytes());
    NetMsg_ReadByte();
    SoundMsg read{};
    Proto_ReadSound(&read);
    EXPECT_EQ(read.entity, 5000);
    EXPECT_EQ(read.channel, 7);
}

TEST(ProtocolCodec, ServerInfoClosesEvenEmptyListsAndReadsBack)
{
    // Entry 0 is the empty name and is not sent; the names start at index 1 and a null pointer
    // ends them. The sound table therefore has nothing to send but its end mark.
    const char* models[MAX_MODELS] = {"", "maps/start.bsp", "*1", nullptr};
    const char* sounds[MAX_SOUNDS] = {""};
    FixedBuffer out;
    Proto_WriteServerInfo(&out.buf, 4, 1, "Hall", models, MAX_MODELS, sounds, MAX_SOUNDS);
    // The explicit length keeps the embedded zeros, at which the string would otherwise stop. It
    // adds up as 7 header bytes, 5 for "Hall", 15 and 3 for the two models, and one empty name
    // closing each list. A level name beginning with a hex digit would be swallowed by the \x01
    // escape before it.
    const std::string expected("\x0B\x0F\x00\x00\x00\x04\x01Hall\0maps/start.bsp\0*1\0\0\0", 32);
    const Bytes written = out.bytes();
    EXPECT_EQ(std::string(written.begin(), written.end()), expected);

    SetIncoming(out.bytes());
    NetMsg_ReadByte();
    ServerInfoHeader header;
    ASSERT_EQ(Proto_ReadServerInfoHeader(&header), 1);
    EXPECT_EQ(header.max_clients, 4);
    EXPECT_EQ(header.game_type, 1);
    EXPECT_STREQ(header.level_name, "Hall");
    char name[PROTO_NAME_SIZE];
    std::vector<std::string> names;
    // The empty name that closes the models ends this loop and is consumed by it, so the next read
    // starts at the sounds.
    while (Proto_ReadPrecacheName(name, sizeof name))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"maps/start.bsp", "*1"}));
    EXPECT_EQ(Proto_ReadPrecacheName(name, sizeof name), 0);  // the empty sound list
    EXPECT_FALSE(netmsg_bad_read);
    EXPECT_EQ(netmsg_read_pos, out.buf.cursize);

    // Another protocol stops after the version.
    SetIncoming({0x0E, 0x00, 0x00, 0x00, 0x04});
    // This input starts at the version, with no command byte. The version is stored even on
    // refusal, so the caller can report it, and the following 0x04 stays unread.
    EXPECT_EQ(Proto_ReadServerInfoHeader(&header), 0);
    EXPECT_EQ(header.protocol, 14);
    EXPECT_EQ(netmsg_read_pos, 4);
}

TEST(ProtocolCodec, BaselinesStaticsAndStaticSounds)
{
    EntityBaselineMsg b{6, 2, 1, 3, {8, 16, -8}, {0, 90, 0}};
    FixedBuffer out;
    Proto_WriteSpawnBaseline(&out.buf, 300, b);
    Proto_WriteSpawnStatic2(&out.buf, b, 1.0f);
    Proto_WriteSpawnStatic2(&out.buf, b, 0.5f);
    // Each coordinate is followed by the angle of the same axis: 8 is 40 00, then 0; 16 is 80 00,
    // then 90 degrees as 0x40; -8 is C0 FF, then 0.
    const Bytes fields = {6, 2, 1, 3, 0x40, 0x00, 0x00, 0x80, 0x00, 0x40, 0xC0, 0xFF, 0x00};
    EXPECT_EQ(out.bytes(), Cat({{svc_spawnbaseline, 0x2C, 0x01}, fields, {svc_spawnstatic2}, fields,
                                {0x00, svc_spawnstatic2}, fields, {127}}));

    SetIncoming(out.bytes());
    NetMsg_ReadByte();
    EXPECT_EQ(NetMsg_ReadShort(), 300);
    EntityBaselineMsg read{};
    Proto_ReadBaselineFields(&read);
    EXPECT_EQ(read.modelindex, 6);
    EXPECT_EQ(read.skin, 3);
    EXPECT_FLOAT_EQ(read.origin.z, -8);
    EXPECT_FLOAT_EQ(read.angles.y, 90);
    NetMsg_ReadByte();
    Proto_ReadBaselineFields(&read);
    EXPECT_FLOAT_EQ(Proto_ReadStaticAlpha(), 1.0f);
    NetMsg_ReadByte();
    Proto_ReadBaselineFields(&read);
    // 0.5 * 255 is 127.5, cut to 127, so the value comes back slightly low. A byte of 0 stands for
    // full opacity, which is why the first static read back as 1.
    EXPECT_FLOAT_EQ(Proto_ReadStaticAlpha(), 127.0f / 255.0f);

    FixedBuffer sound;
    Proto_WriteStaticSound(&sound.buf, {{1, 2, 3}, 9, 255, 64});
    EXPECT_EQ(sound.bytes(), (Bytes{svc_spawnstaticsound, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 9, 255, 64}));
}

TEST(ProtocolCodec, ParticleDirectionIsClampedToAChar)
{
    FixedBuffer out;
    Proto_WriteParticle(&out.buf, {{0, 0, 0}, {10, -10, 0.5f}, 20, 73});
    // Directions are sent in 16ths as a signed byte: 10 * 16 = 160 is held at 127 and -160 at
    // -128, while 0.5 becomes 8. Wrapping instead would turn the particles around.
    EXPECT_EQ(out.bytes(), (Bytes{svc_particle, 0, 0, 0, 0, 0, 0, 0x7F, 0x80, 0x08, 20, 73}));
    SetIncoming(out.bytes());
    NetMsg_ReadByte();
    ParticleMsg read{};
    Proto_ReadParticle(&read);
    EXPECT_FLOAT_EQ(read.direction.x, 127.0f / 16);
    EXPECT_FLOAT_EQ(read.direction.y, -8);
    EXPECT_FLOAT_EQ(read.direction.z, 0.5f);
    EXPECT_EQ(read.count, 20);
    EXPECT_EQ(read.colour, 73);
}

TEST(ProtocolCodec, TempEntityPayloadsRoundTripPerType)
{
    struct Case {
        int type;
        int size;  // bytes of the payload after the type byte
    };
    // A point is three 2-byte coordinates, which is the whole 6 bytes of TE_NAILHIT.
    const std::vector<Case> cases = {
        {TE_NAILHIT, 6},     {TE_BOLT1, 14},     {TE_COLORBLAST, 8},   {TE_RAINBOX, 14},
        {TE_SPIRALLINE, 18}, {TE_PARTSPRAY, 24}, {TE_MODELBEAM, 18},   {TE_STATICFX, 18},
        {TE_PARTBURST, 20},  {TE_FOGPUFFS, 6},   {TE_GREENBLAST, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TempEntityMsg te{};
        te.type = c.type;
        te.entity = 12;
        te.version = STATICFX_PROTOCOL_VERSION;
        te.points[0] = {1, 2, 3};
        te.points[1] = {4, 5, 6};
        te.points[2] = {7, 8, 9};
        for (int b = 0; b < 6; ++b)
            te.bytes[b] = 10 + b;
        // Too large for one byte, so a count cut to 8 bits would not read back as 500.
        te.count = 500;
        strcpy(te.model, "mb");
        FixedBuffer out;
        Proto_WriteTempEntity(&out.buf, te);
        // The 2 is the command byte and the type byte.
        EXPECT_EQ(out.buf.cursize, 2 + c.size);
        SetIncoming(out.bytes());
        ASSERT_EQ(NetMsg_ReadByte(), svc_temp_entity);
        TempEntityMsg read{};
        ASSERT_EQ(Proto_ReadTempEntity(&read), 1);
        EXPECT_EQ(netmsg_read_pos, out.buf.cursize);
        EXPECT_FALSE(netmsg_bad_read);
        EXPECT_FLOAT_EQ(read.points[0].z, 3);
        const TempEntityLayout layout = Proto_TempEntityLayout(c.type);
        if (layout == TE_LAYOUT_SPRAY) {
            EXPECT_EQ(read.bytes[5], 15);  // the sixth byte: the particle flags
        }
        if (layout == TE_LAYOUT_BOX) {
            EXPECT_EQ(read.count, 500);
        }
        if (layout == TE_LAYOUT_NAMED_BEAM) {
            EXPECT_STREQ(read.model, "mb");
        }
        if (layout == TE_LAYOUT_BEAM || layout == TE_LAYOUT_NAMED_BEAM) {
            EXPECT_EQ(read.entity, 12);
        }
    }
    // For a type without a layout the writer puts out nothing, not even the command byte. The
    // reader takes the type byte, returns 0 and leaves the rest, since it cannot tell how long the
    // payload is.
    for (int bad : {23, 30, 45, 53, 255}) {
        EXPECT_EQ(Proto_TempEntityLayout(bad), TE_LAYOUT_BAD);
        TempEntityMsg te{};
        te.type = bad;
        FixedBuffer out;
        Proto_WriteTempEntity(&out.buf, te);
        EXPECT_EQ(out.buf.cursize, 0);
        SetIncoming({uint8_t(bad), 1, 2, 3});
        TempEntityMsg read{};
        EXPECT_EQ(Proto_ReadTempEntity(&read), 0);
        EXPECT_EQ(netmsg_read_pos, 1);
    }
}

TEST(ProtocolCodec, HudPictureMessagesKeepTheirFieldOrder)
{
    HudPicMsg pic{};
    pic.anchor = 4;
    strcpy(pic.slot, "s");
    strcpy(pic.picture, "p");
    pic.x = 8010;
    pic.y = -5;
    pic.mode = 2;
    pic.count = 3;
    pic.step_x = 16;
    pic.step_y = 0;
    // Positions are whole numbers here, not eighths: 8010 is 0x1F4A and -5 is 0xFFFB. The anchor's
    // place depends on the command: before the slot in svc_showlmp2 and svc_hudpic, after it in
    // svc_movelmp, absent from the others.
    const std::vector<std::pair<int, Bytes>> cases = {
        {svc_showlmp, {svc_showlmp, 's', 0, 'p', 0, 0x4A, 0x1F, 0xFB, 0xFF}},
        {svc_showlmp2, {svc_showlmp2, 4, 's', 0, 'p', 0, 0x4A, 0x1F, 0xFB, 0xFF}},
        {svc_hudpic, {svc_hudpic, 4, 's', 0, 'p', 0, 0x4A, 0x1F, 0xFB, 0xFF, 2, 3, 0, 16, 0, 0, 0}},
        {svc_movelmp, {svc_movelmp, 's', 0, 4, 0x4A, 0x1F, 0xFB, 0xFF}},
        {svc_updatelmp, {svc_updatelmp, 's', 0, 'p', 0}},
        {svc_hidelmp, {svc_hidelmp, 's', 0}},
    };
    for (const auto& [command, bytes] : cases) {
        SCOPED_TRACE(command);
        FixedBuffer out;
        Proto_WriteHudPic(&out.buf, command, pic);
        EXPECT_EQ(out.bytes(), bytes);
        SetIncoming(out.bytes());
        NetMsg_ReadByte();
        HudPicMsg read;
        Proto_ReadHudPic(command, &read);
        EXPECT_EQ(netmsg_read_pos, out.buf.cursize);
        // The slot is the one text that each of these commands carries; svc_movelmp and
        // svc_hidelmp send no picture.
        EXPECT_STREQ(read.slot, "s");
    }
    EXPECT_EQ(Proto_HudBiasX(5), HUD_CENTRE_BIAS);
    EXPECT_EQ(Proto_HudBiasY(5), 0);
    EXPECT_EQ(Proto_HudBiasY(8), HUD_CENTRE_BIAS);
    EXPECT_EQ(Proto_HudBiasX(0) + Proto_HudBiasY(0), 0);
}

TEST(ProtocolCodec, MovementAnglesTravelAsBytesOrFloats)
{
    MoveMsg move{2.5f, {10, 90, 0}, 200, -100, 0, MOVE_BUTTON_ATTACK | MOVE_BUTTON_JUMP, 7};
    for (int float_angles : {0, 1}) {
        FixedBuffer out;
        Proto_WriteMove(&out.buf, move, float_angles);
        // Command 1, time 4, angles 3, three speeds of 2 bytes, buttons 1 and impulse 1 make 16.
        // Float angles take 12 bytes in place of 3, giving 25.
        EXPECT_EQ(out.buf.cursize, float_angles ? 25 : 16);
        SetIncoming(out.bytes());
        ASSERT_EQ(NetMsg_ReadByte(), clc_movement);
        MoveMsg read{};
        Proto_ReadMove(&read, float_angles);
        EXPECT_FALSE(netmsg_bad_read);
        EXPECT_FLOAT_EQ(read.time, 2.5f);
        // As a byte, 10 degrees becomes step 7, about 9.84, while as a float it must be exact. Yaw
        // 90 is exactly 64 steps, so it needs no slack either way.
        EXPECT_NEAR(read.angles.x, 10, float_angles ? 0 : 1.5);
        EXPECT_FLOAT_EQ(read.angles.y, 90);
        EXPECT_EQ(read.side, -100);
        EXPECT_EQ(read.buttons, 3);
        EXPECT_EQ(read.impulse, 7);
    }
}

TEST(ProtocolCodec, IllegibleNumbersAreNotServerMessages)
{
    // 21 and 40 are gaps between accepted numbers, so a plain range check would not do. 46 lies
    // just past the highest number accepted below, and 127 is the largest without the 0x80 that
    // marks an entity update.
    for (int n : {0, 21, 40, 46, 127})
        EXPECT_FALSE(Proto_IsServerMessage(n)) << n;
    for (int n : {1, 20, 22, 39, 41, 45})
        EXPECT_TRUE(Proto_IsServerMessage(n)) << n;
}

}  // namespace
