// Byte streams for the content kit: little-endian writer and bounded reader, file output.
#include "tools/kit/bytes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// Turns integers, floats, text and raw blocks into little-endian bytes and back, and moves whole
// buffers to and from disk. The writer appends to one growing vector, splitting wide values with
// shifts, while its patch methods overwrite in place and never grow it. The reader steps `pos`
// through memory it does not own, so the buffer must stay alive and unresized meanwhile. A failed
// read sets `bad`, which nothing here clears, so one check after the last read covers the whole
// sequence. The free get functions run a temporary reader, so a bad offset gives zero with no
// other sign.
void KitWriter::u8(uint8_t v) { bytes.push_back(v); }

void KitWriter::u16(uint16_t v)
{
    bytes.push_back(uint8_t(v & 0xff));
    bytes.push_back(uint8_t(v >> 8));
}

void KitWriter::i16(int16_t v) { u16(uint16_t(v)); }

void KitWriter::u32(uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t((v >> shift) & 0xff));
}

void KitWriter::i32(int32_t v) { u32(uint32_t(v)); }

void KitWriter::f32(float v)
{
    // Copying the bits with memcpy is the defined way to see a float as an integer; `u32` then
    // fixes the byte order.
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    u32(bits);
}

void KitWriter::raw(const void* data, size_t length)
{
    // An empty vector may hand over a null pointer, so leave before it is used.
    if (length == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + length);
}

void KitWriter::str(std::string_view text, size_t length)
{
    const size_t used = text.size() < length ? text.size() : length;
    // Text "abc" in a field of 8 gives 3 bytes here and 5 zeros from the pad.
    raw(text.data(), used);
    pad(length - used);
}

void KitWriter::pad(size_t count, uint8_t value) { bytes.insert(bytes.end(), count, value); }

void KitWriter::align(size_t alignment)
{
    // Skipping 0 avoids a modulo by zero. The outer modulo keeps an aligned size unchanged: with
    // alignment 4, size 10 gets 2 bytes, and size 12 gets 4 % 4 = 0.
    if (alignment > 1)
        pad((alignment - bytes.size() % alignment) % alignment);
}

void KitWriter::patch_u8(size_t offset, uint8_t v)
{
    if (offset < bytes.size())
        bytes[offset] = v;
}

void KitWriter::patch_u16(size_t offset, uint16_t v)
{
    if (offset + 2 > bytes.size())
        return;
    bytes[offset] = uint8_t(v & 0xff);
    bytes[offset + 1] = uint8_t(v >> 8);
}

// The 32-bit patches share the range check in `Kit_PutU32`: a field that does not fit is left
// unwritten, without an error.
void KitWriter::patch_u32(size_t offset, uint32_t v) { Kit_PutU32(bytes, offset, v); }
void KitWriter::patch_i32(size_t offset, int32_t v) { Kit_PutU32(bytes, offset, uint32_t(v)); }

void KitWriter::patch_f32(size_t offset, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    Kit_PutU32(bytes, offset, bits);
}

void KitReader::seek(size_t offset)
{
    // Seeking to exactly `length` is allowed; only the next read of a byte then fails.
    if (offset > length) {
        bad = true;
        pos = length;
        return;
    }
    pos = offset;
}

uint8_t KitReader::u8()
{
    if (left() < 1) {
        bad = true;
        return 0;
    }
    return data[pos++];
}

uint16_t KitReader::u16()
{
    // With one byte left, that byte is given up too, so a smaller read cannot succeed after the
    // failure and return misaligned data.
    if (left() < 2) {
        bad = true;
        pos = length;
        return 0;
    }
    const uint16_t v = uint16_t(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return v;
}

int16_t KitReader::i16() { return int16_t(u16()); }

uint32_t KitReader::u32()
{
    if (left() < 4) {
        bad = true;
        pos = length;
        return 0;
    }
    uint32_t v = 0;
    // The highest byte is taken first and shifted up by the later ones: 78 56 34 12 in hex becomes
    // 0x12345678.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | data[pos + i];
    pos += 4;
    return v;
}

int32_t KitReader::i32() { return int32_t(u32()); }

float KitReader::f32()
{
    const uint32_t bits = u32();
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

std::string KitReader::str(size_t width)
{
    if (left() < width) {
        bad = true;
        pos = length;
        return {};
    }
    const char* p = reinterpret_cast<const char*>(data + pos);
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    // The whole width is consumed even when a zero ends the text early, so the next read starts at
    // the next field. Without a zero, all `width` characters are returned.
    pos += width;
    return std::string(p, n);
}

std::vector<uint8_t> KitReader::raw(size_t count)
{
    if (left() < count) {
        bad = true;
        pos = length;
        return {};
    }
    std::vector<uint8_t> out(data + pos, data + pos + count);
    pos += count;
    return out;
}

uint32_t Kit_GetU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    KitReader r(bytes, 0);
    r.seek(offset);
    return r.u32();
}

int32_t Kit_GetI32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return int32_t(Kit_GetU32(bytes, offset));
}

uint16_t Kit_GetU16(const std::vector<uint8_t>& bytes, size_t offset)
{
    KitReader r(bytes, 0);
    r.seek(offset);
    return r.u16();
}

float Kit_GetF32(const std::vector<uint8_t>& bytes, size_t offset)
{
    KitReader r(bytes, 0);
    r.seek(offset);
    return r.f32();
}

void Kit_PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v)
{
    // The offset is compared first because the unsigned subtraction would wrap for an offset past
    // the end.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return;
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t((v >> (8 * i)) & 0xff);
}

void Kit_PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t v)
{
    Kit_PutU32(bytes, offset, uint32_t(v));
}

bool Kit_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        // The error code form does not throw on a filesystem error. Its result is left unread
        // because a missing folder makes the open below fail, which is reported.
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "Kit_WriteFile: cannot open %s\n", path.c_str());
        return false;
    }
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // `fclose` comes first in the condition so that the file is closed even after a short write.
    // It also flushes buffered bytes, so a full disk may show up only here.
    if (fclose(f) != 0 || !ok) {
        fprintf(stderr, "Kit_WriteFile: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool Kit_WriteFile(const std::string& path, std::string_view text)
{
    return Kit_WriteFile(path, Kit_Bytes(text));
}

std::vector<uint8_t> Kit_ReadFile(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t chunk[4096];
    size_t n;
    // Only the `n` bytes actually read are appended, as the last chunk is usually short.
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    fclose(f);
    return out;
}

std::vector<uint8_t> Kit_Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Kit_Truncated(std::vector<uint8_t> bytes, size_t length)
{
    // Resizing without this test would lengthen a shorter buffer with zeros.
    if (bytes.size() > length)
        bytes.resize(length);
    return bytes;
}
