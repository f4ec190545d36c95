// Message buffers and message encodings: the fixed-capacity byte buffer that holds every
// network message, demo message and the command text, its appenders (SZ_*), and the readers
// of the one incoming message (NetMsg_Read*, on the net layer's net_inmessage).
// Every multi-byte value goes least significant byte first, written byte by byte, so the
// bytes on the wire do not depend on the host. A read past the end of the message never
// touches memory beyond it: it sets netmsg_bad_read and yields -1.
// Depends on: memory (the hunk, for SZ_Create), the system layer (fatal errors), the console.
#pragma once

#include <cstdint>

struct MessageBuffer {
    int allowoverflow;  // 0: running out of room is fatal; else the buffer is emptied and flagged
    int overflowed;     // set to 1 when an overflow emptied the buffer; only the owner clears it
    uint8_t* data;      // storage, not owned by the buffer
    int maxsize;        // capacity in bytes
    int cursize;        // bytes in use
};

// SZ_Create never gives a buffer less than this.
constexpr int SZ_MIN_SIZE = 1024;
// The string reader keeps at most this many characters of one string (and a zero).
constexpr int NETMSG_STRING_MAX = 2047;

// Storage from the hunk ("sizebuf"), at least SZ_MIN_SIZE bytes; the overflow fields are left
// as the owner set them.
void SZ_Create(MessageBuffer* buf, int size);
void SZ_Reset(MessageBuffer* buf);
// Reserves length bytes at the end and returns them. Running out of room is fatal unless
// allowoverflow is set, in which case the buffer is emptied and overflowed set first.
void* SZ_GetSpace(MessageBuffer* buf, int length);

void SZ_PutChar(MessageBuffer* buf, int value);
void SZ_PutByte(MessageBuffer* buf, int value);
void SZ_PutShort(MessageBuffer* buf, int value);
void SZ_PutLong(MessageBuffer* buf, int value);
void SZ_PutFloat(MessageBuffer* buf, float value);
// The characters and a terminating zero; a null text writes the zero alone.
void SZ_PutString(MessageBuffer* buf, const char* text);
// An int16 in 1/8 units, truncated toward zero.
void SZ_PutCoord(MessageBuffer* buf, float value);
// One byte of 360/256 degrees, rounded half away from zero.
void SZ_PutAngle(MessageBuffer* buf, float degrees);
void SZ_PutBytes(MessageBuffer* buf, const void* data, int length);
// Continues the zero-terminated string already in the buffer (over its zero), so the
// buffer stays one string.
void SZ_PutText(MessageBuffer* buf, const char* text);

// The one incoming message: every message from the network, the loopback or a demo is read
// into it (the net layer sizes it at its start-up), and the NetMsg_Read* functions take it apart.
extern MessageBuffer net_inmessage;
// Reader state of net_inmessage: the next byte to read, and 1 once a read ran past the end.
extern int netmsg_read_pos;
extern int netmsg_bad_read;

void NetMsg_ReadStart();
int NetMsg_ReadChar();
int NetMsg_ReadByte();
int NetMsg_ReadShort();
int NetMsg_ReadLong();
float NetMsg_ReadFloat();
float NetMsg_ReadCoord();
float NetMsg_ReadAngle();
// At most NETMSG_STRING_MAX characters, ended by a zero, a byte 0xFF or the end of the
// message. The text lives in a static buffer that the next string read overwrites.
const char* NetMsg_ReadString();
