// Byte streams for the content kit: a writer that lays out a file field by field,
// little-endian, whatever the host's byte order, and can go back to patch a field (an offset
// or a count known only once the rest is written); a bounded reader for tests that check
// what was written; and Kit_WriteFile, which puts bytes on disk creating the folders.
// Every kit writer (and the map compiler and the game-program assembler) builds on these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct KitWriter {
    std::vector<uint8_t> bytes;

    size_t size() const { return bytes.size(); }
    // The offset the next field will be written at; keep it to patch that field later.
    size_t mark() const { return bytes.size(); }

    void u8(uint8_t v);
    void u16(uint16_t v);
    void i16(int16_t v);
    void u32(uint32_t v);
    void i32(int32_t v);
    void f32(float v);
    // Raw bytes as given.
    void raw(const void* data, size_t length);
    void raw(const std::vector<uint8_t>& data) { raw(data.data(), data.size()); }
    // Exactly `length` bytes: the text cut to `length` and zero-padded. A text of exactly
    // `length` characters gets no terminator (as fixed-width name fields allow).
    void str(std::string_view text, size_t length);
    // `count` copies of `value`.
    void pad(size_t count, uint8_t value = 0);
    // Zero bytes up to the next multiple of `alignment`.
    void align(size_t alignment);

    // Overwrite a field already written at `offset` (it must lie wholly inside the bytes).
    void patch_u8(size_t offset, uint8_t v);
    void patch_u16(size_t offset, uint16_t v);
    void patch_u32(size_t offset, uint32_t v);
    void patch_i32(size_t offset, int32_t v);
    void patch_f32(size_t offset, float v);
};

// Reads little-endian fields from a byte span, knowing how many bytes are left. A read past
// the end yields zero and sets `bad`; tests check `bad` once at the end.
// It is the kit's own and not the engine's byte reader on purpose: tests read back what the
// kit or the engine wrote, and a fault in the engine's reader must not hide in both sides.
struct KitReader {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t pos = 0;
    bool bad = false;

    KitReader() = default;
    KitReader(const std::vector<uint8_t>& bytes, size_t start = 0)
        : data(bytes.data()), length(bytes.size()), pos(start) {}
    KitReader(const uint8_t* d, size_t n, size_t start = 0) : data(d), length(n), pos(start) {}

    size_t left() const { return pos <= length ? length - pos : 0; }
    void seek(size_t offset);
    uint8_t u8();
    uint16_t u16();
    int16_t i16();
    uint32_t u32();
    int32_t i32();
    float f32();
    // A fixed-width field up to its first zero byte.
    std::string str(size_t width);
    std::vector<uint8_t> raw(size_t count);
};

// Little-endian values read from or written into a buffer at an offset the caller has
// checked; for patching and peeking at fixtures.
uint32_t Kit_GetU32(const std::vector<uint8_t>& bytes, size_t offset);
int32_t Kit_GetI32(const std::vector<uint8_t>& bytes, size_t offset);
uint16_t Kit_GetU16(const std::vector<uint8_t>& bytes, size_t offset);
float Kit_GetF32(const std::vector<uint8_t>& bytes, size_t offset);
void Kit_PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v);
void Kit_PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t v);

// Writes the bytes to `path`, creating the folders on the way. Returns false (after printing
// the reason to stderr) when the file cannot be written.
bool Kit_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool Kit_WriteFile(const std::string& path, std::string_view text);
// The whole file, or an empty vector when it cannot be read.
std::vector<uint8_t> Kit_ReadFile(const std::string& path);
// Text as bytes (no terminator), for members that are text files.
std::vector<uint8_t> Kit_Bytes(std::string_view text);
// The first `length` bytes (all of them when shorter): a file cut off for loader tests.
std::vector<uint8_t> Kit_Truncated(std::vector<uint8_t> bytes, size_t length);
