// The bounded byte reader every loader reads through: little-endian fields whatever the host,
// reads that stop exactly at the end and leave the reader bad for good, and sub-ranges and
// range checks that hold for offsets and counts near the limits of their types.
#include "foundation/bytereader.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

}  // namespace

TEST(ByteReader, ReadsLittleEndianFieldsWithTheirSigns)
{
    const uint8_t bytes[] = {0x81, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,
                             0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.u8(), 0x81);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_EQ(r.i32(), -1);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.left(), 0);
    EXPECT_FALSE(r.bad);
}

TEST(ByteReader, AReadPastTheEndGivesZeroAndStaysBad)
{
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.u16(), 0x0201);
    // One byte is left: a 16-bit field does not fit and takes nothing of it.
    EXPECT_EQ(r.u16(), 0);
    EXPECT_TRUE(r.bad);
    EXPECT_EQ(r.left(), 0);
    // The byte that was left is not read by a later, smaller read either.
    EXPECT_EQ(r.u8(), 0);
    EXPECT_TRUE(r.bad);
    // Going back does not clear the flag: the record already read is damaged.
    EXPECT_TRUE(r.seek(0));
    EXPECT_EQ(r.u8(), 1);
    EXPECT_TRUE(r.bad);
}

TEST(ByteReader, TakeAndSkipStopAtTheEdge)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    const struct {
        int64_t count;
        bool fits;
    } cases[] = {{0, true}, {4, true}, {5, false}, {-1, false}, {kMax, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ByteReader r(bytes, sizeof bytes);
        EXPECT_EQ(r.has(c.count), c.fits);
        EXPECT_EQ(r.take(c.count) != nullptr, c.fits);
        EXPECT_EQ(r.bad, !c.fits);
        ByteReader s(bytes, sizeof bytes);
        EXPECT_EQ(s.skip(c.count), c.fits);
        EXPECT_EQ(s.pos, c.fits ? c.count : 4);
    }
}

TEST(ByteReader, SeekStaysInsideTheRange)
{
    const uint8_t bytes[] = {1, 2, 3, 4};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_TRUE(r.seek(4));
    EXPECT_EQ(r.left(), 0);
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.seek(2));
    EXPECT_EQ(r.u8(), 3);
    EXPECT_FALSE(r.seek(5));
    EXPECT_TRUE(r.bad);
    ByteReader n(bytes, sizeof bytes);
    EXPECT_FALSE(n.seek(-1));
    EXPECT_TRUE(n.bad);
}

TEST(ByteReader, NegativeLengthHoldsNothing)
{
    const uint8_t bytes[] = {1};
    ByteReader r(bytes, -8);
    EXPECT_TRUE(r.bad);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.u8(), 0);
}

TEST(ByteReader, RangeChecksHoldNearTheLimits)
{
    const struct {
        int64_t offset, length, total;
        bool inside;
    } ranges[] = {
        {0, 0, 0, true},          {0, 10, 10, true},       {10, 0, 10, true},
        {11, 0, 10, false},       {3, 8, 10, false},       {-1, 1, 10, false},
        {0, -1, 10, false},       {kMax, 1, 10, false},    {1, kMax, kMax, false},
        {kMax, 0, kMax, true},    {2147483647, 2147483647, 100, false},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.length << " in " << c.total);
        EXPECT_EQ(Bytes_RangeInside(c.offset, c.length, c.total), c.inside);
    }
    const struct {
        int64_t offset, count, each, total;
        bool inside;
    } tables[] = {
        {0, 5, 4, 20, true},         {0, 5, 4, 19, false},       {4, 4, 4, 20, true},
        {4, 5, 4, 20, false},        {20, 0, 4, 20, true},       {20, 1, 0, 20, true},
        {21, 0, 4, 20, false},       {0, -1, 4, 20, false},      {0, 1, -4, 20, false},
        // Products that wrap 64 bits would look small if multiplied.
        {0, int64_t(1) << 62, 8, 100, false}, {0, kMax, kMax, kMax, false},
        {0, 2147483647, 2147483647, int64_t(1) << 40, false},
    };
    for (const auto& c : tables) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.count << " x " << c.each << " in "
                                        << c.total);
        EXPECT_EQ(Bytes_TableInside(c.offset, c.count, c.each, c.total), c.inside);
    }
}

TEST(ByteReader, SubRangeCannotReachOutsideItsParent)
{
    const uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ByteReader file(bytes, sizeof bytes);
    file.u8();

    // A sub-range counts from the start of its parent's range, not from the read position,
    // and leaves the parent's position and flag alone.
    ByteReader lump = file.sub(2, 4);
    EXPECT_FALSE(lump.bad);
    EXPECT_EQ(lump.size, 4);
    EXPECT_EQ(lump.u8(), 2);
    EXPECT_EQ(file.pos, 1);
    // Reading it to its end does not run on into the parent's following bytes.
    EXPECT_EQ(lump.u32(), 0u);
    EXPECT_TRUE(lump.bad);
    EXPECT_FALSE(file.bad);

    ByteReader table = file.sub(4, 2, 2);
    EXPECT_EQ(table.size, 4);
    EXPECT_EQ(table.u16(), 0x0504);

    // A range that does not fit is empty and bad; its own sub-ranges are too.
    const struct {
        int64_t offset, length;
    } outside[] = {{6, 3}, {9, 0}, {-1, 2}, {0, -1}, {kMax, kMax}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << c.offset << " + " << c.length);
        ByteReader none = file.sub(c.offset, c.length);
        EXPECT_TRUE(none.bad);
        EXPECT_EQ(none.size, 0);
        EXPECT_EQ(none.u8(), 0);
        EXPECT_TRUE(none.sub(0, 1).bad);
    }
    EXPECT_TRUE(file.sub(0, 3, 3).bad);
    EXPECT_TRUE(file.sub(0, int64_t(1) << 61, 8).bad);
    EXPECT_FALSE(file.bad);

    // A sub-range of a sub-range is held by the inner one's end.
    ByteReader inner = file.sub(2, 4).sub(1, 3);
    EXPECT_FALSE(inner.bad);
    EXPECT_TRUE(file.sub(2, 4).sub(1, 4).bad);
}

TEST(ByteReader, SplitTakesTheNextBytesAsARangeOfTheirOwn)
{
    const uint8_t bytes[] = {3, 0, 0, 0, 9, 8, 7, 6};
    ByteReader r(bytes, sizeof bytes);
    const int32_t length = r.i32();
    ByteReader body = r.split(length);
    EXPECT_EQ(body.size, 3);
    EXPECT_EQ(body.u8(), 9);
    EXPECT_EQ(r.u8(), 6);
    EXPECT_FALSE(r.bad);

    ByteReader s(bytes, sizeof bytes);
    s.skip(4);
    ByteReader too_long = s.split(5);
    EXPECT_TRUE(too_long.bad);
    EXPECT_EQ(too_long.size, 0);
    EXPECT_TRUE(s.bad);
}

TEST(ByteReader, HoldsCountsRecordsLeftAfterThePosition)
{
    const uint8_t bytes[12] = {};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_TRUE(r.holds(3, 4));
    EXPECT_FALSE(r.holds(4, 4));
    r.skip(4);
    EXPECT_TRUE(r.holds(2, 4));
    EXPECT_FALSE(r.holds(3, 4));
    EXPECT_FALSE(r.holds(-1, 4));
    EXPECT_FALSE(r.holds(int64_t(1) << 62, 16));
    EXPECT_TRUE(r.holds(0, 4));
}
