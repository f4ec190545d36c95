// Pak archives for the content kit: a 12-byte header ("PACK", directory offset, directory
// length), the members' data stored as given, then the directory of 64-byte entries (a
// 56-byte zero-padded name, file position, file length). ".pak" and ".xpak" archives are the
// same bytes; only the file name differs.
// Broken archives for loader tests come from KitPakOptions (a wrong magic, a directory
// length or offset of the caller's choosing) or from editing the returned bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int KIT_PAK_HEADER_SIZE = 12;
constexpr int KIT_PAK_ENTRY_SIZE = 64;
constexpr int KIT_PAK_NAME_SIZE = 56;
// The most entries an archive may hold for the engine to open it.
constexpr int KIT_PAK_MAX_ENTRIES = 2048;

struct KitPakMember {
    std::string name;  // relative path with '/' separators; cut to 56 bytes
    std::vector<uint8_t> data;
};

struct KitPakOptions {
    char magic[4] = {'P', 'A', 'C', 'K'};
    // When >= 0, written instead of the true directory offset / length.
    int32_t directory_offset = -1;
    int32_t directory_length = -1;
    // Bytes appended after the directory (a length that is not a multiple of 64 when
    // directory_length counts them).
    std::vector<uint8_t> directory_tail;
};

std::vector<uint8_t> Kit_MakePak(const std::vector<KitPakMember>& members,
                                 const KitPakOptions& options = {});
// Member from text, for configs, scripts and entity files.
KitPakMember Kit_PakText(const std::string& name, const std::string& text);
// Each member written as a loose file below `folder` (folders created); false when one
// cannot be written.
bool Kit_WriteLooseFiles(const std::string& folder, const std::vector<KitPakMember>& members);
// Kit_MakePak written to `path` (folders created); false when it cannot be written.
bool Kit_WritePak(const std::string& path, const std::vector<KitPakMember>& members,
                  const KitPakOptions& options = {});
