// Game protocol codec: the writers and readers of every structured message, shared by the
// server, the client's parser and the demo code. The layouts are fixed by protocol 15; every
// value goes through the encodings of the message buffers (little-endian, coordinates in 1/8
// units, angles in 1/256 turns), float-to-integer steps saturate instead of wrapping into
// undefined behaviour, and names read from a peer are cut to the reader's own field.

#include "common/protocol.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/bytereader.h"
#include "foundation/msg.h"

namespace {

// Copies with truncation: at most size - 1 characters and a terminating zero, with null taken as
// an empty string. The text goes through "%s" because names from a peer may contain percent signs,
// which would be read as conversions if the text were the format itself.
void CopyName(char* dest, int size, const char* text)
{
    snprintf(dest, size_t(size), "%s", text ? text : "");
}

// Saturates to the range of an unsigned wire byte: 256 becomes 255 and -3 becomes 0, where plain
// truncation would give 0 and 253.
int ClampByte(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Saturates to the range of a signed wire byte, so a large positive value cannot come back
// negative.
int ClampChar(int value)
{
    return value < -128 ? -128 : value > 127 ? 127 : value;
}

// Every float the entity update carries with its bit, in wire order after the angles.
struct FloatField {
    // The flag that announces the float on the wire, paired with the member it fills, so one loop
    // can serve all six fields.
    uint32_t bit;
    float EntityUpdate::*member;
};
// The size count, the writer and the reader all walk this table. Its order is therefore the wire
// order, and moving an entry changes the format for both ends.
constexpr FloatField entity_float_fields[] = {
    {UPD_ALPHA, &EntityUpdate::alpha},         {UPD_SCALE, &EntityUpdate::scale},
    {UPD_GLOWSIZE, &EntityUpdate::glow_size},  {UPD_GLOWRED, &EntityUpdate::glow_red},
    {UPD_GLOWGREEN, &EntityUpdate::glow_green}, {UPD_GLOWBLUE, &EntityUpdate::glow_blue},
};
// Indexed by axis, in step with angle_bits below. The loops take both for one axis before the
// next, so the wire holds origin x, pitch, origin y, yaw, origin z, roll.
constexpr uint32_t origin_bits[3] = {UPD_ORIGIN_X, UPD_ORIGIN_Y, UPD_ORIGIN_Z};
constexpr uint32_t angle_bits[3] = {UPD_ANGLE_PITCH, UPD_ANGLE_YAW, UPD_ANGLE_ROLL};

}  // namespace

// The two numbers excluded by name lie inside the range but are not accepted as messages; the
// bounds alone would let them through.
int Proto_IsServerMessage(int number)
{
    return number > svc_bad && number < SVC_COUNT && number != 21 && number != 40;
}

// --- Entity updates ---------------------------------------------------------------------------

uint32_t Proto_EntityUpdateWireBits(uint32_t field_bits, int number)
{
    // Bits that describe the encoding are cleared first and worked out again below, so stale ones
    // left in field_bits cannot announce bytes that are not sent.
    uint32_t bits = field_bits & ~(UPD_MOREBYTE1 | UPD_MOREBYTE2 | UPD_MOREBYTE3 | UPD_COMMAND |
                                   UPD_LONGNUMBER);
    // Entity 255 still fits the single byte; 256 is the first that needs the short. This bit is
    // added before the size tests so that they count it as well.
    if (number >= 256)
        bits |= UPD_LONGNUMBER;
    // The tests run from the highest byte down, so a continuation bit set here is itself seen by
    // the tests that follow. A field bit of 0x1000000 passes all three and sets all three
    // continuation bits, leaving no gap in the chain the reader follows.
    if (bits >= 0x1000000)
        bits |= UPD_MOREBYTE3;
    if (bits >= 0x10000)
        bits |= UPD_MOREBYTE2;
    if (bits >= 0x100)
        bits |= UPD_MOREBYTE1;
    return bits;
}

// Counts the bytes Proto_WriteEntityUpdate will produce, without writing them. Both start from the
// same wire bits, but the field widths are repeated here by hand, so a field added to the writer
// must be added here too. An update of entity 5 with no fields takes 2 bytes: the command byte and
// the number.
int Proto_EntityUpdateSize(const EntityUpdate& update)
{
    const uint32_t bits = Proto_EntityUpdateWireBits(update.bits, update.number);
    // The command byte, which is present in every update and carries the lowest field bits.
    int size = 1;
    size += (bits & UPD_MOREBYTE1) ? 1 : 0;
    size += (bits & UPD_MOREBYTE2) ? 1 : 0;
    size += (bits & UPD_MOREBYTE3) ? 1 : 0;
    size += (bits & UPD_LONGNUMBER) ? 2 : 1;
    for (uint32_t bit : {UPD_MODEL, UPD_FRAME, UPD_COLORMAP, UPD_SKIN, UPD_EFFECTS, UPD_FRAMEHIGH})
        size += (bits & bit) ? 1 : 0;
    for (int axis = 0; axis < 3; ++axis) {
        // A coordinate takes two bytes and an angle one, so an update with all three axes of both
        // adds 9 bytes.
        size += (bits & origin_bits[axis]) ? 2 : 0;
        size += (bits & angle_bits[axis]) ? 1 : 0;
    }
    // Floats go unpacked at 4 bytes each; all six together add 24.
    for (const FloatField& field : entity_float_fields)
        size += (bits & field.bit) ? 4 : 0;
    return size;
}

// Writes the flag bytes, the entity number and then the announced fields. Nothing on the wire
// labels a field, so the order of the tests below is the format: it must match
// Proto_ReadEntityUpdateFields step by step, or every later value is misread.
void Proto_WriteEntityUpdate(MessageBuffer* buf, const EntityUpdate& update)
{
    const uint32_t bits = Proto_EntityUpdateWireBits(update.bits, update.number);
    // The command flag shares this byte with the low field bits; the reader removes it again with
    // its 0x7f mask.
    SZ_PutByte(buf, int((bits & 0xff) | UPD_COMMAND));
    if (bits & UPD_MOREBYTE1)
        SZ_PutByte(buf, int((bits >> 8) & 0xff));
    if (bits & UPD_MOREBYTE2)
        SZ_PutByte(buf, int((bits >> 16) & 0xff));
    if (bits & UPD_MOREBYTE3)
        SZ_PutByte(buf, int((bits >> 24) & 0xff));
    if (bits & UPD_LONGNUMBER)
        SZ_PutShort(buf, update.number);
    else
        SZ_PutByte(buf, update.number);
    if (bits & UPD_MODEL)
        SZ_PutByte(buf, update.modelindex);
    // Only the low byte of the frame goes here; the high byte follows at the very end under a bit
    // of its own. Frame 261 is sent as 5 here and 1 there.
    if (bits & UPD_FRAME)
        SZ_PutByte(buf, update.frame & 0xff);
    if (bits & UPD_COLORMAP)
        SZ_PutByte(buf, update.colormap);
    if (bits & UPD_SKIN)
        SZ_PutByte(buf, update.skin);
    if (bits & UPD_EFFECTS)
        SZ_PutByte(buf, update.effects);
    for (int axis = 0; axis < 3; ++axis) {
        if (bits & origin_bits[axis])
            SZ_PutCoord(buf, update.origin[axis]);
        if (bits & angle_bits[axis])
            SZ_PutAngle(buf, update.angles[axis]);
    }
    for (const FloatField& field : entity_float_fields)
        if (bits & field.bit)
            SZ_PutFloat(buf, update.*field.member);
    if (bits & UPD_FRAMEHIGH)
        SZ_PutByte(buf, (update.frame >> 8) & 0xff);
}

// Rebuilds the field bits from a command byte the caller has already read. This is the first of
// three steps: Proto_ReadEntityNumber must come next, then Proto_ReadEntityUpdateFields, each
// given the bits returned here.
uint32_t Proto_ReadEntityUpdateBits(int command_byte)
{
    uint32_t bits = uint32_t(command_byte) & 0x7f;
    // The further bytes come in order, each only when the byte before it announces it; a read
    // past the end gives -1, which is masked so it cannot set bits of other bytes.
    if (bits & UPD_MOREBYTE1)
        bits |= (uint32_t(NetMsg_ReadByte()) & 0xff) << 8;
    // Tests the bits gathered so far, including those the previous read has just added, so a later
    // byte is read only if an earlier one announced it.
    if (bits & UPD_MOREBYTE2)
        bits |= (uint32_t(NetMsg_ReadByte()) & 0xff) << 16;
    if (bits & UPD_MOREBYTE3)
        bits |= (uint32_t(NetMsg_ReadByte()) & 0xff) << 24;
    return bits;
}

// Must be called between the bits and the fields, since the number sits there on the wire. The
// result is not range checked, so the caller has to do that before using it as an index.
int Proto_ReadEntityNumber(uint32_t bits)
{
    return (bits & UPD_LONGNUMBER) ? NetMsg_ReadShort() : NetMsg_ReadByte();
}

// The caller fills update with the entity's baseline before the call: a field whose bit is clear
// keeps what is already there. The six float fields are the exception, as they are reset first.
// The entity number is not touched.
void Proto_ReadEntityUpdateFields(uint32_t bits, EntityUpdate* update)
{
    // Saved before the low byte is overwritten, because the high part of the baseline frame may
    // still be needed at the end.
    const int baseline_frame = update->frame;
    update->bits = bits;
    if (bits & UPD_MODEL)
        update->modelindex = NetMsg_ReadByte();
    if (bits & UPD_FRAME)
        update->frame = NetMsg_ReadByte();
    if (bits & UPD_COLORMAP)
        update->colormap = NetMsg_ReadByte();
    if (bits & UPD_SKIN)
        update->skin = NetMsg_ReadByte();
    if (bits & UPD_EFFECTS)
        update->effects = NetMsg_ReadByte();
    for (int axis = 0; axis < 3; ++axis) {
        if (bits & origin_bits[axis])
            update->origin[axis] = NetMsg_ReadCoord();
        if (bits & angle_bits[axis])
            update->angles[axis] = NetMsg_ReadAngle();
    }
    // Alpha and scale fall back to 1 and the glow to 0, whatever the baseline held.
    update->alpha = update->scale = 1.0f;
    // The resets must precede the loop, which then overwrites just the values that were sent.
    update->glow_size = update->glow_red = update->glow_green = update->glow_blue = 0.0f;
    for (const FloatField& field : entity_float_fields)
        if (bits & field.bit)
            update->*field.member = NetMsg_ReadFloat();
    // Without a high byte the baseline's is kept. With baseline frame 261 (0x105) and a low byte
    // of 7, the result is 0x107, or 263; if a high byte of 2 also arrives, it is 0x207, or 519.
    const int high = (bits & UPD_FRAMEHIGH) ? (NetMsg_ReadByte() & 0xff) << 8
                                            : baseline_frame & 0xff00;
    update->frame = (update->frame & 0xff) | high;
}

// --- Baselines and static entities ------------------------------------------------------------

void Proto_WriteBaselineFields(MessageBuffer* buf, const EntityBaselineMsg& baseline)
{
    // These fields carry no flag bits, so all 13 bytes are always sent: four single bytes, then a
    // two-byte coordinate and a one-byte angle for each axis. The frame has one byte here, with no
    // high part as in the updates.
    SZ_PutByte(buf, baseline.modelindex);
    SZ_PutByte(buf, baseline.frame);
    SZ_PutByte(buf, baseline.colormap);
    SZ_PutByte(buf, baseline.skin);
    for (int axis = 0; axis < 3; ++axis) {
        SZ_PutCoord(buf, baseline.origin[axis]);
        SZ_PutAngle(buf, baseline.angles[axis]);
    }
}

// Reads the part shared by the three spawn messages. The caller has already taken the command byte
// and, for svc_spawnbaseline, the entity number; for svc_spawnstatic2 it must call
// Proto_ReadStaticAlpha afterwards.
void Proto_ReadBaselineFields(EntityBaselineMsg* baseline)
{
    baseline->modelindex = NetMsg_ReadByte();
    baseline->frame = NetMsg_ReadByte();
    baseline->colormap = NetMsg_ReadByte();
    baseline->skin = NetMsg_ReadByte();
    for (int axis = 0; axis < 3; ++axis) {
        baseline->origin[axis] = NetMsg_ReadCoord();
        baseline->angles[axis] = NetMsg_ReadAngle();
    }
}

// The entity number is always a short here, whatever its size, so the message has a fixed length
// of 16 bytes.
void Proto_WriteSpawnBaseline(MessageBuffer* buf, int number, const EntityBaselineMsg& baseline)
{
    SZ_PutByte(buf, svc_spawnbaseline);
    SZ_PutShort(buf, number);
    Proto_WriteBaselineFields(buf, baseline);
}

void Proto_WriteSpawnStatic(MessageBuffer* buf, const EntityBaselineMsg& baseline)
{
    SZ_PutByte(buf, svc_spawnstatic);
    Proto_WriteBaselineFields(buf, baseline);
}

void Proto_WriteSpawnStatic2(MessageBuffer* buf, const EntityBaselineMsg& baseline, float alpha)
{
    SZ_PutByte(buf, svc_spawnstatic2);
    Proto_WriteBaselineFields(buf, baseline);
    // 0 stands for fully opaque, so an alpha of 1 (or above) is sent as 0.
    const int byte = alpha >= 1.0f ? 0 : Math_FloatToInt(double(alpha) * 255.0);
    // No upper limit is needed, since an alpha below 1 cannot give more than 255. An alpha of 0.2
    // is sent as 51 and read back as 0.2.
    SZ_PutByte(buf, byte < 0 ? 0 : byte);
}

float Proto_ReadStaticAlpha()
{
    const int byte = NetMsg_ReadByte();
    // The test covers 0, the code for opaque, and also the -1 of a read past the end, which then
    // gives an opaque entity instead of a negative alpha.
    return byte <= 0 ? 1.0f : float(byte) / 255.0f;
}

// --- Client data ------------------------------------------------------------------------------

namespace {

// Turns a weapon bit mask into a bit number that fits one byte: 0x10 gives 4. The cast to unsigned
// makes bit 31 testable like the others. With several bits set the lowest wins, and with none the
// result is ACTIVE_WEAPON_NONE.
int LowestSetBit(int value)
{
    for (int bit = 0; bit < 32; ++bit)
        if (uint32_t(value) & (1u << bit))
            return bit;
    return ACTIVE_WEAPON_NONE;
}

}  // namespace

// Gathers the flags first, then writes the command, the flags and the fields in the order
// Proto_ReadClientData expects. A field left out is one whose value equals the reader's default.
// Both ends must pass the same standard_game, as the last byte is coded differently for each.
// Returns the flags written.
int Proto_WriteClientData(MessageBuffer* buf, const ClientDataMsg& data, int standard_game)
{
    // Items and weapon model are written in every message, so their bits are set without a test.
    int bits = CDB_ITEMS | CDB_WEAPON;
    // The reader puts DEFAULT_VIEWHEIGHT in place of a missing view height, so the two defaults
    // have to stay the same.
    if (data.view_height != float(DEFAULT_VIEWHEIGHT))
        bits |= CDB_VIEWHEIGHT;
    if (data.ideal_pitch != 0.0f)
        bits |= CDB_IDEALPITCH;
    for (int axis = 0; axis < 3; ++axis) {
        // The x flags are shifted by the axis, which relies on the y and z flags being the next
        // two bits up.
        if (data.punch[axis] != 0.0f)
            bits |= CDB_PUNCH_X << axis;
        if (data.velocity[axis] != 0.0f)
            bits |= CDB_VELOCITY_X << axis;
    }
    // Ground and water have no bytes of their own; the flag is the whole value.
    if (data.on_ground)
        bits |= CDB_ONGROUND;
    if (data.in_water)
        bits |= CDB_INWATER;
    if (data.weapon_frame)
        bits |= CDB_WEAPONFRAME;
    if (data.armor)
        bits |= CDB_ARMOR;

    SZ_PutByte(buf, svc_clientdata);
    SZ_PutShort(buf, bits);
    if (bits & CDB_VIEWHEIGHT)
        SZ_PutChar(buf, Math_FloatToInt(data.view_height));
    if (bits & CDB_IDEALPITCH)
        SZ_PutChar(buf, Math_FloatToInt(data.ideal_pitch));
    for (int axis = 0; axis < 3; ++axis) {
        if (bits & (CDB_PUNCH_X << axis))
            SZ_PutChar(buf, Math_FloatToInt(data.punch[axis]));
        // Sent in steps of 16 units so that usual speeds fit a signed byte: 320 is sent as 20 and
        // read back as 320, while 100 becomes 6 and comes back as 96. The byte can express -2048
        // to 2032.
        if (bits & (CDB_VELOCITY_X << axis))
            SZ_PutChar(buf, Math_FloatToInt(data.velocity[axis] / 16.0f));
    }
    SZ_PutLong(buf, data.items);
    if (bits & CDB_WEAPONFRAME)
        SZ_PutByte(buf, data.weapon_frame);
    if (bits & CDB_ARMOR)
        SZ_PutByte(buf, data.armor);
    SZ_PutByte(buf, data.weapon_model);
    SZ_PutShort(buf, data.health);
    SZ_PutByte(buf, data.current_ammo);
    for (int i = 0; i < 4; ++i)
        SZ_PutByte(buf, data.ammo[i]);
    // The client always reads this byte, so it is always written: an expansion game with no
    // weapon bit set sends ACTIVE_WEAPON_NONE rather than leaving it out and shifting every
    // later byte of the datagram.
    SZ_PutByte(buf, standard_game ? data.active_weapon : LowestSetBit(data.active_weapon));
    return bits;
}

int Proto_ReadClientData(ClientDataMsg* data, int standard_game)
{
    // The mask drops any sign extension, so the returned flags hold 16 bits at most, even when the
    // top one is set.
    const int bits = NetMsg_ReadShort() & 0xffff;
    *data = ClientDataMsg{};
    data->view_height = (bits & CDB_VIEWHEIGHT) ? float(NetMsg_ReadChar()) : float(DEFAULT_VIEWHEIGHT);
    data->ideal_pitch = (bits & CDB_IDEALPITCH) ? float(NetMsg_ReadChar()) : 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        data->punch[axis] = (bits & (CDB_PUNCH_X << axis)) ? float(NetMsg_ReadChar()) : 0.0f;
        data->velocity[axis] = (bits & (CDB_VELOCITY_X << axis)) ? float(NetMsg_ReadChar() * 16) : 0.0f;
    }
    // Read without looking at the items bit, because the writer sends the long in every message.
    data->items = NetMsg_ReadLong();
    data->on_ground = (bits & CDB_ONGROUND) != 0;
    data->in_water = (bits & CDB_INWATER) != 0;
    data->weapon_frame = (bits & CDB_WEAPONFRAME) ? NetMsg_ReadByte() : 0;
    data->armor = (bits & CDB_ARMOR) ? NetMsg_ReadByte() : 0;
    data->weapon_model = (bits & CDB_WEAPON) ? NetMsg_ReadByte() : 0;
    data->health = NetMsg_ReadShort();
    data->current_ammo = NetMsg_ReadByte();
    for (int i = 0; i < 4; ++i)
        data->ammo[i] = NetMsg_ReadByte();
    // Read in both modes to keep the position right; only its meaning differs.
    const int weapon = NetMsg_ReadByte();
    if (standard_game)
        data->active_weapon = weapon;
    else
        data->active_weapon = weapon >= 0 && weapon < 32 ? int(1u << weapon) : 0;
    return bits;
}

// --- Sounds ----------------------------------------------------------------------------------

void Proto_WriteSound(MessageBuffer* buf, const SoundMsg& sound)
{
    // Volume and attenuation are sent only when they differ from the defaults. Proto_ReadSound
    // fills in the same two constants, so both ends must agree on them.
    int mask = 0;
    if (sound.volume != DEFAULT_SOUND_VOLUME)
        mask |= SND_FIELD_VOLUME;
    if (sound.attenuation != DEFAULT_SOUND_ATTENUATION)
        mask |= SND_FIELD_ATTENUATION;
    SZ_PutByte(buf, svc_sound);
    SZ_PutByte(buf, mask);
    if (mask & SND_FIELD_VOLUME)
        SZ_PutByte(buf, sound.volume);
    // Attenuation 4 is 256/64: one past the byte. It is held at 255 instead of wrapping to 0,
    // which would make the quietest-falling sound one heard everywhere.
    if (mask & SND_FIELD_ATTENUATION)
        SZ_PutByte(buf, ClampByte(Math_FloatToInt(double(sound.attenuation) * 64.0)));
    // Packs the channel into the low three bits and the entity above them: entity 100 on channel 3
    // gives 803, which splits back into 803 >> 3 = 100 and 803 & 7 = 3. Masking the channel keeps
    // a larger one from spilling into the entity number.
    SZ_PutShort(buf, (sound.entity << 3) | (sound.channel & 7));
    SZ_PutByte(buf, sound.sound_index);
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutCoord(buf, sound.origin[axis]);
}

void Proto_ReadSound(SoundMsg* sound)
{
    const int mask = NetMsg_ReadByte();
    // The optional bytes must be taken in the writer's order, volume before attenuation, since
    // only the mask tells which are there.
    sound->volume = (mask & SND_FIELD_VOLUME) ? NetMsg_ReadByte() : DEFAULT_SOUND_VOLUME;
    sound->attenuation = (mask & SND_FIELD_ATTENUATION) ? float(NetMsg_ReadByte()) / 64.0f
                                                        : DEFAULT_SOUND_ATTENUATION;
    // The short is taken as 16 unsigned bits: entity numbers up to 8191 fit, and none reads
    // back negative.
    const int packed = NetMsg_ReadShort() & 0xffff;
    sound->entity = packed >> 3;
    sound->channel = packed & 7;
    sound->sound_index = NetMsg_ReadByte();
    for (int axis = 0; axis < 3; ++axis)
        sound->origin[axis] = NetMsg_ReadCoord();
}

void Proto_WriteStopSound(MessageBuffer* buf, int entity, int channel)
{
    SZ_PutByte(buf, svc_stopsound);
    // The same packing as in Proto_WriteSound, so that the pair names the sound that was started.
    SZ_PutShort(buf, (entity << 3) | (channel & 7));
}

// Has no field mask, unlike Proto_WriteSound: volume and attenuation are always sent. Here the
// attenuation is already an integer for the wire; it is clamped but not multiplied by 64, and the
// reader does not divide it either.
void Proto_WriteStaticSound(MessageBuffer* buf, const StaticSoundMsg& sound)
{
    SZ_PutByte(buf, svc_spawnstaticsound);
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutCoord(buf, sound.origin[axis]);
    SZ_PutByte(buf, sound.sound_index);
    SZ_PutByte(buf, ClampByte(sound.volume));
    SZ_PutByte(buf, ClampByte(sound.attenuation));
}

void Proto_ReadStaticSound(StaticSoundMsg* sound)
{
    for (int axis = 0; axis < 3; ++axis)
        sound->origin[axis] = NetMsg_ReadCoord();
    sound->sound_index = NetMsg_ReadByte();
    sound->volume = NetMsg_ReadByte();
    sound->attenuation = NetMsg_ReadByte();
}

// --- Level information and sign-on ------------------------------------------------------------

namespace {

void WriteNameList(MessageBuffer* buf, const char* const* names, int slots)
{
    // Starts at 1, so slot 0 is never sent, and stops at the first null or empty name, which would
    // otherwise look like the end of the list to the reader. A null table sends an empty list.
    for (int i = 1; names && i < slots && names[i] && names[i][0]; ++i)
        SZ_PutString(buf, names[i]);
    // A lone zero byte reads as an empty string, which is how Proto_ReadPrecacheName recognises
    // the end. Slots holding "", "a", "b" and null are sent as "a", "b" and this byte.
    SZ_PutByte(buf, 0);
}

}  // namespace

// The header part is read back by Proto_ReadServerInfoHeader, then each list by repeated calls of
// Proto_ReadPrecacheName until it returns 0, the models before the sounds.
void Proto_WriteServerInfo(MessageBuffer* buf, int max_clients, int game_type,
                           const char* level_name, const char* const* model_names,
                           int model_slots, const char* const* sound_names, int sound_slots)
{
    SZ_PutByte(buf, svc_serverinfo);
    SZ_PutLong(buf, PROTOCOL_VERSION);
    SZ_PutByte(buf, max_clients);
    SZ_PutByte(buf, game_type);
    SZ_PutString(buf, level_name);
    WriteNameList(buf, model_names, model_slots);
    WriteNameList(buf, sound_names, sound_slots);
}

int Proto_ReadServerInfoHeader(ServerInfoHeader* header)
{
    *header = ServerInfoHeader{};
    header->protocol = NetMsg_ReadLong();
    // On another protocol the rest of the message is left unread, as its layout cannot be relied
    // on. The caller must stop parsing then; header->protocol still holds the number received,
    // which can be used in a message.
    if (header->protocol != PROTOCOL_VERSION)
        return 0;
    header->max_clients = NetMsg_ReadByte();
    header->game_type = NetMsg_ReadByte();
    CopyName(header->level_name, PROTO_LEVEL_NAME_SIZE, NetMsg_ReadString());
    return 1;
}

// Returns 0 for the empty name that closes a list.
int Proto_ReadPrecacheName(char* name, int size)
{
    const char* text = NetMsg_ReadString();
    CopyName(name, size, text);
    // Tests the text as received, not the shortened copy, so the size of the caller's field has no
    // influence on where the list ends.
    return text[0] != 0;
}

void Proto_WriteSignonNum(MessageBuffer* buf, int stage)
{
    SZ_PutByte(buf, svc_signonnum);
    SZ_PutByte(buf, stage);
}

void Proto_WriteCdTrack(MessageBuffer* buf, int track, int loop_track)
{
    SZ_PutByte(buf, svc_cdtrack);
    SZ_PutByte(buf, track);
    SZ_PutByte(buf, loop_track);
}

void Proto_WriteSetView(MessageBuffer* buf, int entity)
{
    SZ_PutByte(buf, svc_setview);
    SZ_PutShort(buf, entity);
}

void Proto_WriteVersion(MessageBuffer* buf, int protocol)
{
    SZ_PutByte(buf, svc_version);
    SZ_PutLong(buf, protocol);
}

// --- Simple server messages -----------------------------------------------------------------

void Proto_WriteNop(MessageBuffer* buf)
{
    SZ_PutByte(buf, svc_nop);
}

void Proto_WriteDisconnect(MessageBuffer* buf)
{
    SZ_PutByte(buf, svc_disconnect);
}

void Proto_WriteTime(MessageBuffer* buf, float time)
{
    SZ_PutByte(buf, svc_time);
    SZ_PutFloat(buf, time);
}

// Serves the commands whose whole payload is one string, such as svc_print, svc_stufftext and
// svc_centerprint. The command is not checked, so one with another layout would put the reader out
// of step.
void Proto_WriteStringMessage(MessageBuffer* buf, int command, const char* text)
{
    SZ_PutByte(buf, command);
    SZ_PutString(buf, text);
}

void Proto_WriteUpdateStat(MessageBuffer* buf, int stat, int value)
{
    SZ_PutByte(buf, svc_updatestat);
    SZ_PutByte(buf, stat);
    SZ_PutLong(buf, value);
}

void Proto_WriteSetAngle(MessageBuffer* buf, const Vector3& angles)
{
    SZ_PutByte(buf, svc_setangle);
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutAngle(buf, angles[axis]);
}

void Proto_WriteLightStyle(MessageBuffer* buf, int style, const char* pattern)
{
    SZ_PutByte(buf, svc_lightstyle);
    SZ_PutByte(buf, style);
    SZ_PutString(buf, pattern);
}

void Proto_WriteUpdateName(MessageBuffer* buf, int slot, const char* name)
{
    SZ_PutByte(buf, svc_updatename);
    SZ_PutByte(buf, slot);
    SZ_PutString(buf, name);
}

void Proto_WriteUpdateFrags(MessageBuffer* buf, int slot, int frags)
{
    SZ_PutByte(buf, svc_updatefrags);
    SZ_PutByte(buf, slot);
    SZ_PutShort(buf, frags);
}

void Proto_WriteUpdateColors(MessageBuffer* buf, int slot, int colours)
{
    SZ_PutByte(buf, svc_updatecolors);
    SZ_PutByte(buf, slot);
    SZ_PutByte(buf, colours);
}

void Proto_WriteSetPause(MessageBuffer* buf, int paused)
{
    SZ_PutByte(buf, svc_setpause);
    // Any nonzero value is sent as 1, so a value such as 256 is not lost by being cut to a byte.
    SZ_PutByte(buf, paused ? 1 : 0);
}

void Proto_WriteChangeFov(MessageBuffer* buf, int fov)
{
    SZ_PutByte(buf, svc_changefov);
    SZ_PutByte(buf, fov);
}

void Proto_WriteCommandOnly(MessageBuffer* buf, int command)
{
    SZ_PutByte(buf, command);
}

// --- Particles and damage ---------------------------------------------------------------------

void Proto_WriteParticle(MessageBuffer* buf, const ParticleMsg& particle)
{
    SZ_PutByte(buf, svc_particle);
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutCoord(buf, particle.origin[axis]);
    // Directions travel as signed bytes in 1/16 steps: 1.5 is sent as 24 and read back as 1.5. A
    // component of 20 would be 320, is held at 127 and arrives as 7.9375, keeping its sign.
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutChar(buf, ClampChar(Math_FloatToInt(double(particle.direction[axis]) * 16.0)));
    SZ_PutByte(buf, particle.count);
    SZ_PutByte(buf, particle.colour);
}

// Count comes before colour, as in the writer; both are single bytes, so a swap would go unnoticed
// by any length check.
void Proto_ReadParticle(ParticleMsg* particle)
{
    for (int axis = 0; axis < 3; ++axis)
        particle->origin[axis] = NetMsg_ReadCoord();
    for (int axis = 0; axis < 3; ++axis)
        particle->direction[axis] = float(NetMsg_ReadChar()) * (1.0f / 16.0f);
    particle->count = NetMsg_ReadByte();
    particle->colour = NetMsg_ReadByte();
}

void Proto_WriteDamage(MessageBuffer* buf, const DamageMsg& damage)
{
    SZ_PutByte(buf, svc_damage);
    SZ_PutByte(buf, damage.armor);
    SZ_PutByte(buf, damage.blood);
    for (int axis = 0; axis < 3; ++axis)
        SZ_PutCoord(buf, damage.from[axis]);
}

void Proto_ReadDamage(DamageMsg* damage)
{
    damage->armor = NetMsg_ReadByte();
    damage->blood = NetMsg_ReadByte();
    for (int axis = 0; axis < 3; ++axis)
        damage->from[axis] = NetMsg_ReadCoord();
}

// --- HUD pictures -----------------------------------------------------------------------------

int Proto_HudBiasX(int anchor)
{
    // Anchors 4 to 6 are biased horizontally, while Proto_HudBiasY biases 4, 7 and 8. Only anchor
    // 4 is in both sets; anchors outside them get 0 on either axis.
    return anchor >= 4 && anchor <= 6 ? HUD_CENTRE_BIAS : 0;
}

int Proto_HudBiasY(int anchor)
{
    return anchor == 4 || anchor == 7 || anchor == 8 ? HUD_CENTRE_BIAS : 0;
}

// One record serves all the picture commands, and the command decides which of its members are
// sent. Proto_ReadHudPic and the picture cases of ServerCommandLength repeat these layouts and
// must change along with them.
void Proto_WriteHudPic(MessageBuffer* buf, int command, const HudPicMsg& pic)
{
    SZ_PutByte(buf, command);
    switch (command) {
    case svc_showlmp:
    case svc_showlmp2:
    case svc_hudpic:
        // svc_showlmp is the form without an anchor; the reader leaves the anchor at the record's
        // initial value for it.
        if (command != svc_showlmp)
            SZ_PutByte(buf, pic.anchor);
        SZ_PutString(buf, pic.slot);
        SZ_PutString(buf, pic.picture);
        SZ_PutShort(buf, pic.x);
        SZ_PutShort(buf, pic.y);
        if (command == svc_hudpic) {
            SZ_PutByte(buf, pic.mode);
            SZ_PutShort(buf, pic.count);
            SZ_PutShort(buf, pic.step_x);
            SZ_PutShort(buf, pic.step_y);
        }
        break;
    case svc_movelmp:
        SZ_PutString(buf, pic.slot);
        // Here the anchor follows the slot name, whereas the showing commands send it before their
        // strings.
        SZ_PutByte(buf, pic.anchor);
        SZ_PutShort(buf, pic.x);
        SZ_PutShort(buf, pic.y);
        break;
    case svc_updatelmp:
        SZ_PutString(buf, pic.slot);
        SZ_PutString(buf, pic.picture);
        break;
    default:  // svc_hidelmp
        SZ_PutString(buf, pic.slot);
        break;
    }
}

void Proto_ReadHudPic(int command, HudPicMsg* pic)
{
    *pic = HudPicMsg{};
    // The record has just been reset, so members the command does not carry hold their initial
    // values and nothing remains from an earlier message.
    switch (command) {
    case svc_showlmp:
    case svc_showlmp2:
    case svc_hudpic:
        if (command != svc_showlmp)
            pic->anchor = NetMsg_ReadByte();
        CopyName(pic->slot, PROTO_NAME_SIZE, NetMsg_ReadString());
        CopyName(pic->picture, PROTO_NAME_SIZE, NetMsg_ReadString());
        pic->x = NetMsg_ReadShort();
        pic->y = NetMsg_ReadShort();
        if (command == svc_hudpic) {
            pic->mode = NetMsg_ReadByte();
            pic->count = NetMsg_ReadShort();
            pic->step_x = NetMsg_ReadShort();
            pic->step_y = NetMsg_ReadShort();
        }
        break;
    case svc_movelmp:
        CopyName(pic->slot, PROTO_NAME_SIZE, NetMsg_ReadString());
        pic->anchor = NetMsg_ReadByte();
        pic->x = NetMsg_ReadShort();
        pic->y = NetMsg_ReadShort();
        break;
    case svc_updatelmp:
        CopyName(pic->slot, PROTO_NAME_SIZE, NetMsg_ReadString());
        CopyName(pic->picture, PROTO_NAME_SIZE, NetMsg_ReadString());
        break;
    default:
        CopyName(pic->slot, PROTO_NAME_SIZE, NetMsg_ReadString());
        break;
    }
}

// --- Temporary entities -------------------------------------------------------------------------

TempEntityLayout Proto_TempEntityLayout(int type)
{
    switch (type) {
    case TE_BOLT1:
    case TE_BOLT2:
    case TE_BOLT3:
    case TE_BEAMMDL:
    case TE_STARBEAM:
        return TE_LAYOUT_BEAM;
    case TE_COLORBLAST:
        return TE_LAYOUT_COLOURS;
    case TE_WEATHERBOX:
    case TE_RAINBOX:
        return TE_LAYOUT_BOX;
    case TE_SPIRALLINE:
    case TE_SPIRALFLAME:
        return TE_LAYOUT_THREE_POINTS;
    case TE_PARTSPRAY:
        return TE_LAYOUT_SPRAY;
    case TE_MODELBEAM:
        return TE_LAYOUT_NAMED_BEAM;
    case TE_STATICFX:
        return TE_LAYOUT_STATICFX;
    case TE_PARTBURST:
        return TE_LAYOUT_PUFFS;
    default:
        // Reached only after the named cases have been tried, so a type inside this range that has
        // a layout of its own keeps it. All the others in the range carry just one point.
        if ((type >= TE_NAILHIT && type <= TE_GREENBLAST) || type == TE_CONVERGE || type == TE_FOGPUFFS)
            return TE_LAYOUT_POINT;
        return TE_LAYOUT_BAD;
    }
}

namespace {

// Per layout: points before the bytes, byte fields; beams lead with the entity short, boxes
// end with the count short, the StaticFX payload leads with its version byte, the named
// beam ends with its model name.
struct TempEntityShape {
    // Each point is three coordinates of two bytes, 6 bytes in all.
    int points;
    int bytes;
};
// Together with the special fields named above, this gives the payload size. A point effect takes
// 8 bytes with its command and type, and a beam 2 + 2 + 12 = 16. The counts also bound the loops
// over the points and bytes of TempEntityMsg, so they may not exceed its arrays.
TempEntityShape Shape(TempEntityLayout layout)
{
    switch (layout) {
    case TE_LAYOUT_POINT: return {1, 0};
    case TE_LAYOUT_BEAM: return {2, 0};
    case TE_LAYOUT_COLOURS: return {1, 2};
    case TE_LAYOUT_BOX: return {2, 0};
    case TE_LAYOUT_THREE_POINTS: return {3, 0};
    case TE_LAYOUT_SPRAY: return {3, 6};
    case TE_LAYOUT_NAMED_BEAM: return {2, 1};
    case TE_LAYOUT_STATICFX: return {2, 5};
    case TE_LAYOUT_PUFFS: return {3, 2};
    default: return {0, 0};
    }
}

}  // namespace

void Proto_WriteTempEntity(MessageBuffer* buf, const TempEntityMsg& te)
{
    const TempEntityLayout layout = Proto_TempEntityLayout(te.type);
    // Leaves before the command byte is written, so an unknown type adds nothing to the buffer and
    // the messages around it stay readable.
    if (layout == TE_LAYOUT_BAD)
        return;
    const TempEntityShape shape = Shape(layout);
    SZ_PutByte(buf, svc_temp_entity);
    SZ_PutByte(buf, te.type);
    if (layout == TE_LAYOUT_BEAM || layout == TE_LAYOUT_NAMED_BEAM)
        SZ_PutShort(buf, te.entity);
    if (layout == TE_LAYOUT_STATICFX)
        SZ_PutByte(buf, te.version);
    for (int p = 0; p < shape.points; ++p)
        for (int axis = 0; axis < 3; ++axis)
            SZ_PutCoord(buf, te.points[p][axis]);
    for (int b = 0; b < shape.bytes; ++b)
        SZ_PutByte(buf, te.bytes[b]);
    if (layout == TE_LAYOUT_BOX)
        SZ_PutShort(buf, te.count);
    if (layout == TE_LAYOUT_NAMED_BEAM)
        SZ_PutString(buf, te.model);
}

int Proto_ReadTempEntity(TempEntityMsg* te)
{
    *te = TempEntityMsg{};
    te->type = NetMsg_ReadByte();
    const TempEntityLayout layout = Proto_TempEntityLayout(te->type);
    // The length of an unknown type cannot be told, so its payload stays unread. After a 0 the
    // caller must not go on parsing the same message.
    if (layout == TE_LAYOUT_BAD)
        return 0;
    const TempEntityShape shape = Shape(layout);
    if (layout == TE_LAYOUT_BEAM || layout == TE_LAYOUT_NAMED_BEAM)
        te->entity = NetMsg_ReadShort();
    if (layout == TE_LAYOUT_STATICFX)
        te->version = NetMsg_ReadByte();
    for (int p = 0; p < shape.points; ++p)
        for (int axis = 0; axis < 3; ++axis)
            te->points[p][axis] = NetMsg_ReadCoord();
    for (int b = 0; b < shape.bytes; ++b)
        te->bytes[b] = NetMsg_ReadByte();
    if (layout == TE_LAYOUT_BOX)
        te->count = NetMsg_ReadShort();
    if (layout == TE_LAYOUT_NAMED_BEAM)
        CopyName(te->model, PROTO_NAME_SIZE, NetMsg_ReadString());
    return 1;
}

// --- Client to server -------------------------------------------------------------------------

void Proto_WriteMove(MessageBuffer* buf, const MoveMsg& move, int float_angles)
{
    SZ_PutByte(buf, clc_movement);
    SZ_PutFloat(buf, move.time);
    for (int axis = 0; axis < 3; ++axis) {
        if (float_angles)
            SZ_PutFloat(buf, move.angles[axis]);
        else
            SZ_PutAngle(buf, move.angles[axis]);
    }
    SZ_PutShort(buf, move.forward);
    SZ_PutShort(buf, move.side);
    SZ_PutShort(buf, move.up);
    SZ_PutByte(buf, move.buttons);
    SZ_PutByte(buf, move.impulse);
}

// Expects the clc_movement byte to have been read already. Every member is assigned, so the record
// needs no clearing first.
void Proto_ReadMove(MoveMsg* move, int float_angles)
{
    move->time = NetMsg_ReadFloat();
    for (int axis = 0; axis < 3; ++axis)
        move->angles[axis] = float_angles ? NetMsg_ReadFloat() : NetMsg_ReadAngle();
    move->forward = NetMsg_ReadShort();
    move->side = NetMsg_ReadShort();
    move->up = NetMsg_ReadShort();
    move->buttons = NetMsg_ReadByte();
    move->impulse = NetMsg_ReadByte();
}

// ---------------------------------------------------------------------------------------------
// Lengths of written commands.

// Moves past a zero-terminated string; returns its bytes (terminator included), or 0 when it
// runs out, which leaves the reader bad.
static int64_t SkipString(ByteReader* r)
{
    const uint8_t* at = r->data + r->pos;
    const int64_t left = r->left();
    // The search is limited to the bytes that remain and is not made at all when there are none.
    const void* end = left > 0 ? memchr(at, 0, size_t(left)) : nullptr;
    // Without a terminator the length is one more than what is left, a skip that cannot succeed
    // and so marks the reader bad. With one, "ab" counts 3 bytes and an empty string 1, which
    // keeps the empty string distinct from the 0 of a failure.
    const int64_t length = end ? static_cast<const uint8_t*>(end) - at + 1 : left + 1;
    return r->skip(length) ? length : 0;
}

// Does not stop at a failure; the reader stays bad, and the caller's last test reports it.
static void SkipStrings(ByteReader* r, int count)
{
    for (int i = 0; i < count; i++)
        SkipString(r);
}

// Bytes of the commands whose length does not depend on their contents, command byte
// included; 0 for the others.
static int FixedCommandLength(int command)
{
    switch (command) {
    case svc_nop: case svc_disconnect: case svc_killedmonster: case svc_foundsecret:
    case svc_intermission: case svc_sellscreen:
        return 1;
    case svc_setpause: case svc_signonnum: case svc_changefov:
        return 2;
    case svc_setview: case svc_stopsound: case svc_updatecolors: case svc_cdtrack:
        return 3;
    case svc_setangle: case svc_updatefrags:
        return 4;
    case svc_version: case svc_time:
        return 5;
    case svc_updatestat:
        return 6;
    case svc_damage:
        return 8;
    case svc_spawnstaticsound:
        return 10;
    case svc_particle:
        return 12;
    case svc_spawnstatic:
        return 14;
    case svc_spawnstatic2:
        return 15;
    case svc_spawnbaseline:
        return 16;
    default:
        return 0;
    }
}

// Finds how many bytes the first command in data occupies, command byte included, by stepping over
// its fields without decoding them. Returns -1 when the command runs past left or is not listed
// here, which is also the case for svc_clientdata, svc_temp_entity and the entity updates.
int ServerCommandLength(const uint8_t* data, int left)
{
    ByteReader r(data, left);
    const int command = r.u8();
    const int fixed = FixedCommandLength(command);
    if (fixed) {
        // The command byte has been consumed already, so one less is skipped.
        r.skip(fixed - 1);
        return r.bad ? -1 : int(r.pos);
    }
    switch (command) {
    case svc_print: case svc_stufftext: case svc_centerprint: case svc_finale:
    case svc_cutscene: case svc_skybox: case svc_rexec: case svc_hidelmp:
        SkipString(&r);
        break;
    case svc_lightstyle: case svc_updatename:
        r.skip(1);
        SkipString(&r);
        break;
    case svc_updatelmp:
        SkipStrings(&r, 2);
        break;
    case svc_showlmp:
        SkipStrings(&r, 2);
        r.skip(4);
        break;
    case svc_showlmp2:
        r.skip(1);
        SkipStrings(&r, 2);
        r.skip(4);
        break;
    case svc_hudpic:
        r.skip(1);
        SkipStrings(&r, 2);
        // Two shorts for the position, one byte for the mode, then the three shorts for count and
        // steps.
        r.skip(4 + 1 + 6);
        break;
    case svc_movelmp:
        SkipString(&r);
        r.skip(5);
        break;
    case svc_sound: {
        const int mask = r.u8();
        // After the optional bytes come the packed short, the sound index and three coordinates,
        // so the command takes 11 to 13 bytes in all.
        r.skip(((mask & SND_FIELD_VOLUME) ? 1 : 0) + ((mask & SND_FIELD_ATTENUATION) ? 1 : 0) + 2 +
               1 + 6);
        break;
    }
    case svc_serverinfo:
        r.skip(4 + 1 + 1);
        SkipString(&r);  // the level's title
        // The model and sound lists, each closed by an empty name.
        for (int list = 0; list < 2; list++)
            while (SkipString(&r) > 1) {
            }
        // Each list loop ends on 1, the closing empty name, and also on 0 when the data runs out,
        // so a list cut short cannot keep it going; the bad reader then yields -1.
        break;
    default:
        return -1;
    }
    // The skips above are not tested one by one; a failure in any of them shows here, before the
    // position is trusted as a length.
    return r.bad ? -1 : int(r.pos);
}
