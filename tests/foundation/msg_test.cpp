// Message buffers and encodings: the bytes each writer puts on the wire, what the readers
// make of them, reads past the end of a message and buffer overflow.
#include "foundation/msg.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zone.h"
#include "net/net.h"
#include "tests/core_fixture.h"

namespace {

// A message buffer over its own array, so these tests need no hunk. buf.data points into the
// object itself: a copy would still write to the storage of the original.
struct FixedBuffer {
    uint8_t storage[4096];
    // Value initialisation starts the buffer empty, with allowoverflow and overflowed at 0.
    MessageBuffer buf{};
    // A smaller size makes overflow easy to reach. It must not exceed the array, as nothing here
    // checks it.
    explicit FixedBuffer(int size = sizeof storage)
    {
        buf.data = storage;
        buf.maxsize = size;
    }
    // Copies just the written part; the rest of storage is uninitialised.
    std::vector<uint8_t> Bytes() const { return {storage, storage + buf.cursize}; }
};

// Points the incoming message at bytes and restarts reading.
void SetIncoming(const std::vector<uint8_t>& bytes)
{
    // Static, because net_inmessage keeps pointing here after the return. Each call overwrites the
    // message before it.
    static uint8_t storage[8192];
    // On failure this leaves just the helper, and the calling test goes on.
    ASSERT_LE(bytes.size(), sizeof storage);
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty())
        std::memcpy(storage, bytes.data(), bytes.size());
    net_inmessage.data = storage;
    net_inmessage.maxsize = sizeof storage;
    net_inmessage.cursize = static_cast<int>(bytes.size());
    // Comes after the new size is set and rewinds the read position, which the tests count from 0.
    NetMsg_ReadStart();
}

enum class Kind { Char, Byte, Short, Long, Float, Coord, Angle };

// A double holds each 32-bit integer and float exactly, so one table serves all kinds. read_back
// is separate from written because several encodings lose precision or range.
struct EncodingCase {
    Kind kind;
    double written;
    std::vector<uint8_t> bytes;
    double read_back;
};

void Write(MessageBuffer* buf, Kind kind, double v)
{
    switch (kind) {
    case Kind::Char: SZ_PutChar(buf, static_cast<int>(v)); break;
    case Kind::Byte: SZ_PutByte(buf, static_cast<int>(v)); break;
    case Kind::Short: SZ_PutShort(buf, static_cast<int>(v)); break;
    case Kind::Long: SZ_PutLong(buf, static_cast<int>(v)); break;
    case Kind::Float: SZ_PutFloat(buf, static_cast<float>(v)); break;
    case Kind::Coord: SZ_PutCoord(buf, static_cast<float>(v)); break;
    case Kind::Angle: SZ_PutAngle(buf, static_cast<float>(v)); break;
    }
}

double Read(Kind kind)
{
    switch (kind) {
    case Kind::Char: return NetMsg_ReadChar();
    case Kind::Byte: return NetMsg_ReadByte();
    case Kind::Short: return NetMsg_ReadShort();
    case Kind::Long: return NetMsg_ReadLong();
    case Kind::Float: return NetMsg_ReadFloat();
    case Kind::Coord: return NetMsg_ReadCoord();
    case Kind::Angle: return NetMsg_ReadAngle();
    }
    // Reached just for a value outside the enumerators; the switch covers each of them.
    return 0;
}

}  // namespace

TEST(MessageEncoding, WritesLittleEndianBytesAndReadsThemBack)
{
    // A coordinate is a 16-bit count of eighths: 4095.99 * 8 = 32767.92 truncates to 32767, or
    // 0x7fff, and reads back as 4095.875. An angle is a byte of 360 / 256 = 1.40625 degrees, taken
    // to the nearest step: -1.0 is -0.71 steps and becomes -1, or 0xff. Angle bytes read back
    // signed, so 180 returns as -180.
    const EncodingCase cases[] = {
        {Kind::Char, -1, {0xff}, -1},
        {Kind::Char, 127, {0x7f}, 127},
        {Kind::Byte, 255, {0xff}, 255},
        {Kind::Byte, 256, {0x00}, 0},  // low 8 bits
        {Kind::Short, -2, {0xfe, 0xff}, -2},
        {Kind::Short, 0x12345, {0x45, 0x23}, 0x2345},
        {Kind::Long, 0x12345678, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {Kind::Long, -1, {0xff, 0xff, 0xff, 0xff}, -1},
        {Kind::Float, 1.0, {0x00, 0x00, 0x80, 0x3f}, 1.0},
        {Kind::Float, -2.5, {0x00, 0x00, 0x20, 0xc0}, -2.5},
        {Kind::Coord, 4095.99, {0xff, 0x7f}, 4095.875},
        {Kind::Coord, 4096.0, {0x00, 0x80}, -4096.0},  // 32768 keeps its low 16 bits
        {Kind::Coord, -0.1, {0x00, 0x00}, 0.0},        // truncated toward zero
        {Kind::Coord, -1.3, {0xf6, 0xff}, -1.25},
        {Kind::Coord, NAN, {0x00, 0x00}, 0.0},
        {Kind::Angle, 359.9, {0x00}, 0.0},  // 256 wraps to 0
        {Kind::Angle, -1.0, {0xff}, -1.40625},
        {Kind::Angle, 90.0, {0x40}, 90.0},
        {Kind::Angle, 180.0, {0x80}, -180.0},
        {Kind::Angle, NAN, {0x00}, 0.0},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " value " << c.written);
        FixedBuffer out;
        Write(&out.buf, c.kind, c.written);
        EXPECT_EQ(out.Bytes(), c.bytes);
        SetIncoming(out.Bytes());
        // The comparison can be this strict since multiples of 1/8 and of 1.40625 are exact in
        // binary floating point.
        EXPECT_DOUBLE_EQ(Read(c.kind), c.read_back);
        EXPECT_EQ(netmsg_bad_read, 0);
        // The reader must consume as many bytes as the writer produced, or the fields after it
        // would be misread.
        EXPECT_EQ(netmsg_read_pos, static_cast<int>(c.bytes.size()));
    }
}

TEST(MessageEncoding, OutOfRangeCoordinatesAndAnglesWriteDefinedBytes)
{
    // Far beyond the int range: the conversion saturates instead of being undefined.
    for (float v : {1e30f, -1e30f, INFINITY, -INFINITY}) {
        FixedBuffer out;
        SZ_PutCoord(&out.buf, v);
        SZ_PutAngle(&out.buf, v);
        // Two bytes of coordinate and one of angle. The values are left open; what matters is that
        // the message keeps its layout.
        EXPECT_EQ(out.buf.cursize, 3);
    }
}

TEST(MessageEncoding, StringsAreZeroTerminatedAndNullWritesTheZeroAlone)
{
    FixedBuffer out;
    SZ_PutString(&out.buf, "abc");
    SZ_PutString(&out.buf, nullptr);
    SZ_PutString(&out.buf, "");
    // Null and the empty string give the same single zero, so a reader cannot tell them apart.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0}));

    SetIncoming(out.Bytes());
    EXPECT_STREQ(NetMsg_ReadString(), "abc");
    EXPECT_STREQ(NetMsg_ReadString(), "");
    EXPECT_STREQ(NetMsg_ReadString(), "");
    EXPECT_EQ(netmsg_bad_read, 0);
}

TEST(MessageReading, ReadPastTheEndFlagsAndLeavesThePosition)
{
    SetIncoming({0x01, 0x02, 0x03});
    EXPECT_EQ(NetMsg_ReadShort(), 0x0201);
    // One byte is left and a short needs two. As -1 is also a valid short, just netmsg_bad_read
    // tells failure from data.
    EXPECT_EQ(NetMsg_ReadShort(), -1);
    EXPECT_EQ(netmsg_bad_read, 1);
    EXPECT_EQ(netmsg_read_pos, 2);
    EXPECT_EQ(NetMsg_ReadLong(), -1);
    EXPECT_FLOAT_EQ(NetMsg_ReadFloat(), -1.0f);
    // The failed short gives -1, which is then scaled by 1/8 like a real coordinate.
    EXPECT_FLOAT_EQ(NetMsg_ReadCoord(), -0.125f);
    EXPECT_EQ(NetMsg_ReadByte(), 3);  // the remaining byte is still there
    EXPECT_EQ(NetMsg_ReadByte(), -1);
    EXPECT_EQ(NetMsg_ReadChar(), -1);
    EXPECT_EQ(netmsg_read_pos, 3);

    // With an empty message even the first one-byte read fails.
    SetIncoming({});
    EXPECT_EQ(NetMsg_ReadByte(), -1);
    EXPECT_EQ(netmsg_bad_read, 1);
}

TEST(MessageReading, StringEndsAtZeroAtByteFFOrAtTheEnd)
{
    // Read as a signed char, 0xff is -1, the same value NetMsg_ReadChar gives at the end of a
    // message, so the string stops there. The byte is consumed and the next string starts at 'c'.
    SetIncoming({'a', 'b', 0xff, 'c', 'd'});
    EXPECT_STREQ(NetMsg_ReadString(), "ab");
    EXPECT_EQ(netmsg_bad_read, 0);  // 0xFF ends it without a bad read
    EXPECT_STREQ(NetMsg_ReadString(), "cd");
    EXPECT_EQ(netmsg_bad_read, 1);  // ended by the end of the message
}

TEST(MessageReading, LongStringKeepsItsFirst2047CharactersAndReadingGoesOnAfterThem)
{
    // The 'b' at index 2047 is the first character that no longer fits, so the test can see where
    // reading resumes.
    std::vector<uint8_t> bytes(3000, 'a');
    bytes[2047] = 'b';
    bytes.push_back(0);
    SetIncoming(bytes);
    const std::string text = NetMsg_ReadString();
    EXPECT_EQ(text, std::string(2047, 'a'));
    // The unread tail is not skipped: a following read gets the rest of the string as data.
    EXPECT_EQ(netmsg_read_pos, 2047);
    EXPECT_EQ(NetMsg_ReadChar(), 'b');
    EXPECT_EQ(netmsg_bad_read, 0);
}

TEST(MessageBuffer, OverflowWithAllowOverflowEmptiesAndFlags)
{
    FixedBuffer out(8);
    out.buf.allowoverflow = 1;
    SZ_PutLong(&out.buf, 1);
    SZ_PutShort(&out.buf, 2);
    // The buffer is emptied first and then takes this write at its start. The earlier six bytes
    // are lost and the long alone remains, low byte first.
    SZ_PutLong(&out.buf, 0x04030201);  // 6 + 4 > 8
    EXPECT_EQ(out.buf.overflowed, 1);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    SZ_Reset(&out.buf);
    EXPECT_EQ(out.buf.cursize, 0);
    EXPECT_EQ(out.buf.overflowed, 1);  // only the owner clears it
}

TEST(MessageBufferDeathTest, OverflowIsFatalWithoutAllowOverflowOrBeyondTheWholeBuffer)
{
    // Nine bytes exceed both buffers of eight. The strict one reports the missing allowoverflow,
    // so that check comes before the one for size.
    FixedBuffer strict(8);
    EXPECT_EXIT(SZ_GetSpace(&strict.buf, 9), testing::ExitedWithCode(1),
                "SZ_GetSpace: overflow without allowoverflow set");
    FixedBuffer lenient(8);
    // Emptying the buffer cannot help here, since 9 bytes do not fit into 8 even when it is empty.
    lenient.buf.allowoverflow = 1;
    EXPECT_EXIT(SZ_GetSpace(&lenient.buf, 9), testing::ExitedWithCode(1),
                "SZ_GetSpace: 9 is > full buffer size");
}

TEST(MessageBuffer, PutTextContinuesTheStringInTheBuffer)
{
    FixedBuffer out;
    SZ_PutText(&out.buf, "say ");
    SZ_PutText(&out.buf, "hello");
    // The first text takes 4 characters and a zero. The second overwrites that zero, so the count
    // is 4 + 5 + 1 = 10 and not 11.
    EXPECT_EQ(out.buf.cursize, 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.storage), "say hello");

    FixedBuffer raw;
    SZ_PutByte(&raw.buf, 7);  // last byte not a zero: a new string follows it
    SZ_PutText(&raw.buf, "x");
    EXPECT_EQ(raw.Bytes(), (std::vector<uint8_t>{7, 'x', 0}));
}

TEST(MessageBuffer, PutTextAfterAnOverflowStartsAFreshString)
{
    // The old terminator is gone once the overflow empties the buffer; the text must land
    // at the start with its own zero, not one byte before the storage.
    FixedBuffer out(8);
    out.buf.allowoverflow = 1;
    SZ_PutText(&out.buf, "abcdef");
    // The first text fills 7 of 8 bytes, so this one overflows. Afterwards just "xyz" and its zero
    // remain, 4 bytes.
    SZ_PutText(&out.buf, "xyz");
    EXPECT_EQ(out.buf.overflowed, 1);
    EXPECT_EQ(out.buf.cursize, 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.storage), "xyz");
}

// SZ_Create takes its storage from the hunk, so unlike the tests above these need the core memory
// set up.
class MessageBufferOnTheHunk : public CoreTest {
protected:
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        // 4 MiB, far more than the 17 KiB the test asks for.
        setup.memory = 4 << 20;
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
};

TEST_F(MessageBufferOnTheHunk, CreateGivesAtLeast1024BytesFromTheHunk)
{
    MessageBuffer small{};
    // A request below the minimum is raised, so maxsize can be larger than the size asked for.
    SZ_Create(&small, 100);
    EXPECT_EQ(small.maxsize, 1024);
    EXPECT_EQ(small.cursize, 0);
    ASSERT_NE(small.data, nullptr);
    MessageBuffer large{};
    // Set before SZ_Create and checked after it: creating a buffer must not clear the flag.
    large.allowoverflow = 1;
    SZ_Create(&large, 16384);
    EXPECT_EQ(large.maxsize, 16384);
    EXPECT_EQ(large.allowoverflow, 1);
    // Taking exactly maxsize bytes is no overflow; the limit is passed just by one more.
    std::memset(SZ_GetSpace(&large, 16384), 0xab, 16384);  // the whole storage is usable
}
