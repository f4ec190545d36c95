// The kit's byte writer lays fields out little-endian and its reader never reads past the end.
#include "tools/kit/bytes.h"
#include "tools/kit/pak.h"

#include "tests/support.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

TEST(KitWriter, FieldsAreLittleEndianWithFixedWidthText)
{
    const struct {
        const char* what;
        // The lambdas capture nothing, which lets them convert to this plain function pointer.
        void (*write)(KitWriter&);
        Bytes expected;
    } cases[] = {
        {"u16", [](KitWriter& w) { w.u16(0x1234); }, {0x34, 0x12}},
        {"i16 negative", [](KitWriter& w) { w.i16(-2); }, {0xfe, 0xff}},
        {"u32", [](KitWriter& w) { w.u32(0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
        {"i32 negative", [](KitWriter& w) { w.i32(-1); }, {0xff, 0xff, 0xff, 0xff}},
        {"f32 one", [](KitWriter& w) { w.f32(1.0f); }, {0x00, 0x00, 0x80, 0x3f}},
        {"short text padded", [](KitWriter& w) { w.str("ab", 4); }, {'a', 'b', 0, 0}},
        {"text cut, no terminator", [](KitWriter& w) { w.str("abcdef", 4); }, {'a', 'b', 'c', 'd'}},
        {"align to 4", [](KitWriter& w) { w.u8(7); w.align(4); }, {7, 0, 0, 0}},
        {"align when aligned", [](KitWriter& w) { w.u32(0); w.align(4); }, {0, 0, 0, 0}},
        {"patch an earlier field",
         [](KitWriter& w) {
             // The mark is taken before the placeholder goes in, so it is the placeholder's
             // offset. Patching overwrites those four bytes and leaves the 9 after them alone.
             const size_t at = w.mark();
             w.u32(0);
             w.u8(9);
             w.patch_u32(at, 0x01020304);
         },
         {4, 3, 2, 1, 9}},
        {"patch past the end changes nothing",
         [](KitWriter& w) {
             w.u16(5);
             // A four-byte patch at 0 does not fit in the two bytes written, so it must be dropped
             // whole, not applied in part.
             w.patch_u32(0, 0xffffffff);
         },
         {5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh writer per case keeps offsets starting at 0, which the patch and align cases
        // count on.
        KitWriter w;
        c.write(w);
        EXPECT_EQ(w.bytes, c.expected);
    }
}

TEST(KitReader, ReadsBackAndFlagsReadsPastTheEnd)
{
    KitWriter w;
    w.i32(-7);
    w.f32(2.5f);
    w.str("name", 8);
    w.u16(3);
    KitReader r(w.bytes);
    EXPECT_EQ(r.i32(), -7);
    EXPECT_EQ(r.f32(), 2.5f);
    // The field is eight bytes wide; the zero padding after the text is not returned.
    EXPECT_EQ(r.str(8), "name");
    EXPECT_FALSE(r.bad);
    // 16 of the 18 bytes are used up. The short read gives 0, sets the bad flag and leaves nothing
    // to read, rather than returning the two bytes that remain.
    EXPECT_EQ(r.u32(), 0u);  // only two bytes are left
    EXPECT_TRUE(r.bad);
    EXPECT_EQ(r.left(), 0u);
}

TEST(KitWriteFile, CreatesFoldersAndWritesTheBytes)
{
    TempDir dir;
    const std::string path = dir.file("a/b/c.bin");
    // The zero in the middle would expose a writer that treats the bytes as text and stops there.
    ASSERT_TRUE(Kit_WriteFile(path, Bytes{1, 2, 0, 3}));
    EXPECT_EQ(Kit_ReadFile(path), (Bytes{1, 2, 0, 3}));
    EXPECT_FALSE(Kit_WriteFile(dir.file("a/b/c.bin/inside"), Bytes{1}));  // a file, not a folder

    // Member names act as paths below the given folder, so gfx has to be created on the way.
    ASSERT_TRUE(Kit_WriteLooseFiles(dir.file("game"), {Kit_PakText("gfx/x.lmp", "xy"), Kit_PakText("top.cfg", "")}));
    EXPECT_EQ(Kit_ReadFile(dir.file("game/gfx/x.lmp")), (Bytes{'x', 'y'}));
    EXPECT_TRUE(Kit_ReadFile(dir.file("game/top.cfg")).empty());
}
