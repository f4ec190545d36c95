// Pak archives for the content kit: header, member data, directory at the end.
#include "tools/kit/pak.h"

#include "tools/kit/bytes.h"

// Builds the archive in memory in one forward pass, with two placeholder header fields patched
// once the directory's place and size are known. Writing to disk is a separate step, and loose
// files come from the same member list.
std::vector<uint8_t> Kit_MakePak(const std::vector<KitPakMember>& members,
                                 const KitPakOptions& options)
{
    KitWriter w;
    w.raw(options.magic, 4);
    const size_t directory_offset_field = w.mark();
    w.i32(0);
    const size_t directory_length_field = w.mark();
    w.i32(0);

    std::vector<int32_t> positions;
    for (const KitPakMember& m : members) {
        // Taken before the data is appended: the first member sits at 12, right after the header.
        positions.push_back(int32_t(w.size()));
        w.raw(m.data);
    }

    const int32_t directory_offset = int32_t(w.size());
    for (size_t i = 0; i < members.size(); ++i) {
        w.str(members[i].name, KIT_PAK_NAME_SIZE);
        w.i32(positions[i]);
        w.i32(int32_t(members[i].data.size()));
    }
    w.raw(options.directory_tail);
    // Measured after the tail, so one entry and a 3-byte tail give 64 + 3 = 67.
    const int32_t directory_length = int32_t(w.size()) - directory_offset;

    // Zero counts as an override; a negative option keeps the computed value.
    w.patch_i32(directory_offset_field,
                options.directory_offset >= 0 ? options.directory_offset : directory_offset);
    w.patch_i32(directory_length_field,
                options.directory_length >= 0 ? options.directory_length : directory_length);
    return w.bytes;
}

KitPakMember Kit_PakText(const std::string& name, const std::string& text)
{
    return KitPakMember{name, Kit_Bytes(text)};
}

bool Kit_WritePak(const std::string& path, const std::vector<KitPakMember>& members,
                  const KitPakOptions& options)
{
    return Kit_WriteFile(path, Kit_MakePak(members, options));
}

bool Kit_WriteLooseFiles(const std::string& folder, const std::vector<KitPakMember>& members)
{
    bool ok = true;
    // The write stands left of &&, so later members are still attempted after a failure.
    for (const KitPakMember& m : members)
        ok = Kit_WriteFile(folder + "/" + m.name, m.data) && ok;
    return ok;
}
