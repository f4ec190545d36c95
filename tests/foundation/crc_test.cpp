// CRC-16/CCITT-FALSE: the catalogue's check value and a few known results.
#include "foundation/crc.h"

#include <cstring>

#include <gtest/gtest.h>

// Computes each checksum twice, over the whole block and byte by byte from CRC16_Start, and holds
// both to one known value so that the two ways stay in step.
TEST(Crc16, KnownValues)
{
    const struct {
        const char* text;
        uint16_t crc;
    } cases[] = {
        {"", 0xFFFF},
        {"123456789", 0x29B1},
        {"A", 0xB915},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(CRC16_OfBlock(c.text, length), c.crc);

        uint16_t state;
        CRC16_Start(&state);
        for (int i = 0; i < length; ++i)
            CRC16_AddByte(&state, static_cast<uint8_t>(c.text[i]));
        EXPECT_EQ(state, c.crc);
    }
}

TEST(Crc16, NegativeLengthReadsNothing)
{
    // A negative length counts as empty, leaving the start value.
    EXPECT_EQ(CRC16_OfBlock("abc", -5), CRC16_INIT);
}
