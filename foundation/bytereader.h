// Bounded reading of bytes that come from outside: model, map, image and sound files, archive
// and library directories, game programs, demo records, blocks shared with another process.
// A ByteReader is a view of one range of bytes (it owns nothing) and a read position. It reads
// little-endian fields whatever the host's byte order, hands out sub-ranges (a lump, a section,
// a chunk, a table of records) as readers of their own that can never reach outside it, and
// checks every offset and count in 64 bits so no sum or product taken from a file can wrap.
// A read that would run past the end gives zero (or null), moves to the end and sets `bad`,
// which stays set: a loader may read a whole record and test once.
// Every loader and parser of binary data reads through this one type; text keeps its own
// tokenizers. Depends on: nothing but the C++ library.
#pragma once

#include <cstdint>
#include <cstring>

// Whether [offset, offset + length) lies inside [0, total); false for any negative value.
inline bool Bytes_RangeInside(int64_t offset, int64_t length, int64_t total)
{
    return offset >= 0 && length >= 0 && offset <= total && length <= total - offset;
}

// Whether count records of `each` bytes from offset lie inside [0, total), without forming a
// product that could overflow.
inline bool Bytes_TableInside(int64_t offset, int64_t count, int64_t each, int64_t total)
{
    if (count < 0 || each < 0 || !Bytes_RangeInside(offset, 0, total))
        return false;
    return each == 0 || count <= (total - offset) / each;
}

struct ByteReader {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t pos = 0;
    bool bad = false;

    ByteReader() = default;
    // A negative length is a range that holds nothing and is bad from the start.
    ByteReader(const uint8_t* bytes, int64_t length)
        : data(bytes), size(length > 0 ? length : 0), bad(length < 0)
    {
    }

    int64_t left() const { return pos <= size ? size - pos : 0; }
    bool has(int64_t count) const { return count >= 0 && count <= left(); }
    // Whether count records of `each` bytes are left.
    bool holds(int64_t count, int64_t each) const { return Bytes_TableInside(pos, count, each, size); }

    // A pointer to the next count bytes (and moves past them), or null and bad.
    const uint8_t* take(int64_t count)
    {
        if (!has(count)) {
            bad = true;
            pos = size;
            return nullptr;
        }
        const uint8_t* at = data + pos;
        pos += count;
        return at;
    }
    bool skip(int64_t count) { return take(count) != nullptr; }
    // Moves to offset from the start of the range; outside it, to the end and bad.
    bool seek(int64_t offset)
    {
        if (!Bytes_RangeInside(offset, 0, size)) {
            bad = true;
            pos = size;
            return false;
        }
        pos = offset;
        return true;
    }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
    }
    int16_t i16() { return int16_t(u16()); }
    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p ? uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                       (uint32_t(p[3]) << 24)
                 : 0;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32()
    {
        const uint32_t bits = u32();
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The bytes [offset, offset + length) of this range as a reader of their own, at its
    // start; when they are not all inside, an empty reader that is bad. This reader's own
    // position and flag are left alone.
    ByteReader sub(int64_t offset, int64_t length) const
    {
        if (!Bytes_RangeInside(offset, length, size))
            return Refused();
        return ByteReader(data + offset, length);
    }
    // count records of `each` bytes from offset, checked as Bytes_TableInside does.
    ByteReader sub(int64_t offset, int64_t count, int64_t each) const
    {
        if (!Bytes_TableInside(offset, count, each, size))
            return Refused();
        return ByteReader(data + offset, count * each);
    }
    // The next length bytes as a reader of their own, moving past them; when they are not all
    // left, this reader goes bad as take does and the one returned is empty and bad.
    ByteReader split(int64_t length)
    {
        const uint8_t* at = take(length);
        return at ? ByteReader(at, length) : Refused();
    }

private:
    ByteReader Refused() const
    {
        ByteReader none(data, 0);
        none.bad = true;
        return none;
    }
};
