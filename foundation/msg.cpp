// Message buffers and the encodings of every value in a message. Values are assembled and
// taken apart byte by byte, least significant first, so the same bytes travel between hosts
// of either byte order; no struct or multi-byte value is ever cast onto message bytes.
#include "foundation/msg.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/mathlib.h"
#include "foundation/sys.h"
#include "foundation/zone.h"

// 256/360 as the single-precision constant the angle byte has always been built with.
constexpr float ANGLE_UNITS_PER_DEGREE = 0.7111111f;
constexpr float ANGLE_DEGREES_PER_UNIT = 1.40625f;
constexpr float COORD_UNITS = 8.0f;
constexpr float COORD_SCALE = 0.125f;

// ---------------------------------------------------------------------------------------
// Buffers

void SZ_Create(MessageBuffer* buf, int size)
{
    if (size < SZ_MIN_SIZE)
        size = SZ_MIN_SIZE;
    buf->data = static_cast<uint8_t*>(Hunk_AllocName(size, "sizebuf"));
    buf->maxsize = size;
    buf->cursize = 0;
}

void SZ_Reset(MessageBuffer* buf)
{
    buf->cursize = 0;
}

void* SZ_GetSpace(MessageBuffer* buf, int length)
{
    if (length < 0)
        SysWin_FatalError("SZ_GetSpace: negative length %i", length);
    // Compared without forming cursize + length, which could pass the int range.
    if (length > buf->maxsize - buf->cursize) {
        if (!buf->allowoverflow)
            SysWin_FatalError("SZ_GetSpace: overflow without allowoverflow set");
        if (length > buf->maxsize)
            SysWin_FatalError("SZ_GetSpace: %i is > full buffer size", length);
        buf->overflowed = 1;
        Console_Printf("SZ_GetSpace: overflow");
        SZ_Reset(buf);
    }
    uint8_t* space = buf->data + buf->cursize;
    buf->cursize += length;
    return space;
}

// ---------------------------------------------------------------------------------------
// Writers

static void PutLittleEndian(MessageBuffer* buf, uint32_t value, int size)
{
    uint8_t* out = static_cast<uint8_t*>(SZ_GetSpace(buf, size));
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void SZ_PutChar(MessageBuffer* buf, int value)
{
    PutLittleEndian(buf, static_cast<uint32_t>(value), 1);
}

void SZ_PutByte(MessageBuffer* buf, int value)
{
    PutLittleEndian(buf, static_cast<uint32_t>(value), 1);
}

void SZ_PutShort(MessageBuffer* buf, int value)
{
    PutLittleEndian(buf, static_cast<uint32_t>(value), 2);
}

void SZ_PutLong(MessageBuffer* buf, int value)
{
    PutLittleEndian(buf, static_cast<uint32_t>(value), 4);
}

void SZ_PutFloat(MessageBuffer* buf, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLittleEndian(buf, bits, 4);
}

void SZ_PutString(MessageBuffer* buf, const char* text)
{
    if (!text)
        text = "";
    SZ_PutBytes(buf, text, static_cast<int>(std::strlen(text)) + 1);
}

// The float-to-int steps saturate (Math_FloatToInt), so a coordinate or angle far out of
// range, infinite or NaN still writes a defined value instead of undefined behaviour; values
// in range write exactly the truncated result, low bits kept.
void SZ_PutCoord(MessageBuffer* buf, float value)
{
    SZ_PutShort(buf, Math_FloatToInt(value * COORD_UNITS));
}

void SZ_PutAngle(MessageBuffer* buf, float degrees)
{
    const float units = degrees * ANGLE_UNITS_PER_DEGREE;
    SZ_PutByte(buf, Math_FloatToInt(degrees >= 0 ? units + 0.5f : units - 0.5f) & 255);
}

void SZ_PutBytes(MessageBuffer* buf, const void* data, int length)
{
    if (length <= 0)
        return;
    std::memcpy(SZ_GetSpace(buf, length), data, static_cast<size_t>(length));
}

void SZ_PutText(MessageBuffer* buf, const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    if (buf->cursize == 0 || buf->data[buf->cursize - 1] != 0) {
        std::memcpy(SZ_GetSpace(buf, length + 1), text, static_cast<size_t>(length) + 1);
        return;
    }
    uint8_t* space = static_cast<uint8_t*>(SZ_GetSpace(buf, length));
    if (space == buf->data) {
        // An overflow emptied the buffer, so there is no old terminator to write over (one
        // byte earlier would be before the storage): start a fresh string with its own zero.
        buf->cursize = 0;
        space = static_cast<uint8_t*>(SZ_GetSpace(buf, length + 1));
        std::memcpy(space, text, static_cast<size_t>(length) + 1);
        return;
    }
    std::memcpy(space - 1, text, static_cast<size_t>(length) + 1);
}

// ---------------------------------------------------------------------------------------
// Readers

MessageBuffer net_inmessage;
int netmsg_read_pos;
int netmsg_bad_read;

void NetMsg_ReadStart()
{
    netmsg_read_pos = 0;
    netmsg_bad_read = 0;
}

// The size bytes at the read position, or null (and the bad-read flag) when fewer remain.
static const uint8_t* TakeBytes(int size)
{
    const int available = net_inmessage.cursize - netmsg_read_pos;
    if (netmsg_read_pos < 0 || available < size || !net_inmessage.data) {
        netmsg_bad_read = 1;
        return nullptr;
    }
    const uint8_t* bytes = net_inmessage.data + netmsg_read_pos;
    netmsg_read_pos += size;
    return bytes;
}

static uint32_t LittleEndianValue(const uint8_t* bytes, int size)
{
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

int NetMsg_ReadChar()
{
    const uint8_t* bytes = TakeBytes(1);
    return bytes ? static_cast<int8_t>(bytes[0]) : -1;
}

int NetMsg_ReadByte()
{
    const uint8_t* bytes = TakeBytes(1);
    return bytes ? bytes[0] : -1;
}

int NetMsg_ReadShort()
{
    const uint8_t* bytes = TakeBytes(2);
    return bytes ? static_cast<int16_t>(LittleEndianValue(bytes, 2)) : -1;
}

int NetMsg_ReadLong()
{
    const uint8_t* bytes = TakeBytes(4);
    return bytes ? static_cast<int32_t>(LittleEndianValue(bytes, 4)) : -1;
}

float NetMsg_ReadFloat()
{
    const uint8_t* bytes = TakeBytes(4);
    if (!bytes)
        return -1.0f;
    const uint32_t bits = LittleEndianValue(bytes, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float NetMsg_ReadCoord()
{
    return NetMsg_ReadShort() * COORD_SCALE;
}

float NetMsg_ReadAngle()
{
    return NetMsg_ReadChar() * ANGLE_DEGREES_PER_UNIT;
}

const char* NetMsg_ReadString()
{
    static char text[NETMSG_STRING_MAX + 1];
    int length = 0;
    while (length < NETMSG_STRING_MAX) {
        const int c = NetMsg_ReadChar();
        // -1 is both the end of the message (flagged by the read) and a byte 0xFF.
        if (c == 0 || c == -1)
            break;
        text[length++] = static_cast<char>(c);
    }
    text[length] = 0;
    return text;
}
