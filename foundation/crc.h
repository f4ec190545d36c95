// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, not reflected, no final xor): the
// checksum that identifies game-program files, brush-model textures and uploaded textures.
#pragma once

#include <cstdint>

constexpr uint16_t CRC16_INIT = 0xFFFF;

void CRC16_Start(uint16_t* state);
void CRC16_AddByte(uint16_t* state, uint8_t byte);
// The checksum of length bytes (a length of 0 or below gives CRC16_INIT).
uint16_t CRC16_OfBlock(const void* data, int length);
