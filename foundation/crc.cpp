// CRC-16/CCITT-FALSE, table driven, most significant bit first.
#include "foundation/crc.h"

#include <array>

namespace {

constexpr uint16_t CRC16_POLYNOMIAL = 0x1021;

// The standard table of the polynomial: entry i is the remainder of i shifted into the top
// byte (0x0000, 0x1021, 0x2042, 0x3063, ...).
constexpr std::array<uint16_t, 256> BuildCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x8000) ? static_cast<uint16_t>((r << 1) ^ CRC16_POLYNOMIAL) : static_cast<uint16_t>(r << 1);
        table[i] = r;
    }
    return table;
}

constexpr std::array<uint16_t, 256> crc16_table = BuildCrcTable();
static_assert(crc16_table[1] == 0x1021 && crc16_table[2] == 0x2042 && crc16_table[3] == 0x3063);

}  // namespace

void CRC16_Start(uint16_t* state)
{
    *state = CRC16_INIT;
}

void CRC16_AddByte(uint16_t* state, uint8_t byte)
{
    *state = static_cast<uint16_t>((*state << 8) ^ crc16_table[(*state >> 8) ^ byte]);
}

uint16_t CRC16_OfBlock(const void* data, int length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint16_t state;
    CRC16_Start(&state);
    for (int i = 0; i < length; ++i)
        CRC16_AddByte(&state, bytes[i]);
    return state;
}
