// Pak archives from the kit: a small reader in the test walks the header and directory the
// way the file format defines them.
#include "tools/kit/pak.h"

#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

namespace {

// Builds archives with Kit_MakePak and checks the bytes that come back. ReadDirectory takes the
// directory's offset and byte length from the header, seeks there and returns an Entry per record,
// which the first test matches against the members it passed in. The other tests skip the reader
// and look at single words: the offset at byte 4, the length at byte 8.
struct Entry {
    std::string name;
    int32_t position, length;
};

std::vector<Entry> ReadDirectory(const std::vector<uint8_t>& pak, int32_t& directory_length)
{
    KitReader r(pak);
    EXPECT_EQ(r.str(4), "PACK");
    const int32_t offset = r.i32();
    directory_length = r.i32();
    std::vector<Entry> entries;
    r.seek(size_t(offset));
    // The division drops a partial record, so a length of 2 * 64 + 3 = 131 bytes would give two
    // entries.
    for (int i = 0; i < directory_length / KIT_PAK_ENTRY_SIZE; ++i) {
        Entry e;
        e.name = r.str(KIT_PAK_NAME_SIZE);
        e.position = r.i32();
        e.length = r.i32();
        entries.push_back(e);
    }
    EXPECT_FALSE(r.bad);
    return entries;
}

}  // namespace

TEST(KitPak, DirectoryFindsEveryMemberAndItsBytes)
{
    // The list covers an empty member and one with a zero byte inside, whose explicit length 3
    // keeps "x\0y" whole.
    const std::vector<KitPakMember> members = {
        Kit_PakText("gfx/palette.lmp", "abc"),
        {"maps/empty.bsp", {}},
        Kit_PakText("progs.dat", std::string("x\0y", 3)),
    };
    const std::vector<uint8_t> pak = Kit_MakePak(members);
    int32_t directory_length = 0;
    const std::vector<Entry> entries = ReadDirectory(pak, directory_length);
    EXPECT_EQ(directory_length, 3 * KIT_PAK_ENTRY_SIZE);
    ASSERT_EQ(entries.size(), members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(entries[i].name, members[i].name);
        ASSERT_EQ(entries[i].length, int32_t(members[i].data.size()));
        // Fatal, like the length check above, because std::equal below reads that many bytes from
        // pak.
        ASSERT_LE(size_t(entries[i].position + entries[i].length), pak.size());
        EXPECT_TRUE(std::equal(members[i].data.begin(), members[i].data.end(), pak.begin() + entries[i].position));
    }
}

TEST(KitPak, NameOfFiftySixCharactersFillsTheFieldWithoutTerminator)
{
    const std::string long_name(70, 'n');
    const std::vector<uint8_t> pak = Kit_MakePak({Kit_PakText(long_name, "z")});
    const size_t entry = size_t(Kit_GetI32(pak, 4));
    EXPECT_EQ(pak[entry + KIT_PAK_NAME_SIZE - 1], 'n');
    EXPECT_EQ(Kit_GetI32(pak, entry + KIT_PAK_NAME_SIZE + 4), 1);  // the length follows at once
}

TEST(KitPak, OptionsWriteTheBrokenHeadersLoaderTestsNeed)
{
    KitPakOptions wrong_magic;
    memcpy(wrong_magic.magic, "PACX", 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Kit_MakePak({}, wrong_magic).data()), 4), "PACX");

    KitPakOptions ragged;
    ragged.directory_tail = {1, 2, 3};
    const std::vector<uint8_t> pak = Kit_MakePak({Kit_PakText("a", "b")}, ragged);
    EXPECT_EQ(Kit_GetI32(pak, 8), KIT_PAK_ENTRY_SIZE + 3);  // not a multiple of 64
    EXPECT_EQ(pak.size(), size_t(Kit_GetI32(pak, 4) + KIT_PAK_ENTRY_SIZE + 3));

    KitPakOptions too_many;
    // One entry over the limit, claimed by the header alone: the member list is empty.
    too_many.directory_length = (KIT_PAK_MAX_ENTRIES + 1) * KIT_PAK_ENTRY_SIZE;
    EXPECT_EQ(Kit_GetI32(Kit_MakePak({}, too_many), 8), too_many.directory_length);
}
