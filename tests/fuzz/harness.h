// The fuzz targets' shared set-up: one engine per process (memory block, command buffer,
// commands, cvars, console, host, model table, file system over the sample game with a
// writable folder in front of it), the per-input reset (hunk back to a mark, caches and model
// table flushed, command buffer emptied), and the run wrapper that treats the engine's
// recoverable error as a clean rejection. A fatal error reached from an input ends the run
// as a finding, unless the target has declared it the start-up grade its reader is meant to
// have (a bad gfx.wad, a bad pak archive: no game is running yet for them to end).
// The network targets swap the first transport driver for an in-memory one: packets the test
// queues from fake addresses are what the datagram layer reads, and what it writes is kept
// per address.
// Every target file defines LLVMFuzzerTestOneInput; the same file is linked into libFuzzer
// (fuzz build) and into a gtest runner that feeds it the regression files (test build).
// Depends on: the whole engine, the sample-game generator (run once per process).
#pragma once

#include "foundation/host_error.h"
#include "net/net.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Parts started by Fuzz_Init beyond the foundation and the model table.
enum FuzzParts : unsigned {
    FUZZ_SERVER = 1,     // game program, server cvars and host commands, a running level
    FUZZ_CLIENT = 2,     // the client's state, commands and cvars
    FUZZ_NETWORK = 4,    // the datagram driver over the in-memory transport (else -nolan)
    FUZZ_DEDICATED = 8,  // a dedicated server (recoverable errors are fatal there)
    FUZZ_SCRIPT = 16,    // without the host's commands (scripts may name any command)
};

// Starts the engine once per process; later calls do nothing.
void Fuzz_Init(unsigned parts);
// Between inputs: hunk back to the mark taken at the end of Fuzz_Init (or at the last
// Fuzz_Mark), cache flushed, model and texture tables emptied, command buffer emptied.
void Fuzz_Reset();
// Moves the reset mark to the current hunk position (after a level the inputs share).
void Fuzz_Mark();
// Leaves the model table alone on reset (targets that keep a level loaded).
void Fuzz_KeepModels(bool keep);

// A fatal error whose text holds part is this target's reader working as designed.
void Fuzz_AllowFatal(const char* part);

// The writable folder searched first; its files are named relative to it.
const std::string& Fuzz_GameDir();
void Fuzz_WriteGameFile(const std::string& name, const uint8_t* data, size_t size);
void Fuzz_WriteGameFile(const std::string& name, const std::string& text);
void Fuzz_RemoveGameFile(const std::string& name);

// Thrown for an allowed fatal error.
struct FuzzFatal {
};

// Runs one step of the engine: a recoverable error (HostAbort) is a clean rejection, and so is
// an allowed fatal error. Returns false when the step was rejected.
template <class Step>
bool Fuzz_Run(Step&& step)
{
    try {
        step();
        return true;
    } catch (const HostAbort&) {
        return false;
    } catch (const FuzzFatal&) {
        return false;
    }
}

// Starts the sample game's level "start" when no level runs (the server targets).
bool Fuzz_EnsureLevel();

// --- The in-memory transport -----------------------------------------------------------------

// A fake UDP address 10.0.0.n, port p (never put on a real socket).
NetAddress Fuzz_Address(int host, int port);
// Queues a packet for the socket the server reads new connections from (socket 0), or for a
// connection's own socket (the socket the server opened for the peer at that address).
void Fuzz_QueueControl(const NetAddress& from, const uint8_t* data, size_t size);
void Fuzz_QueueToPeerSocket(const NetAddress& from, const uint8_t* data, size_t size);
// Packets the engine wrote to an address since the last call (taken out).
std::vector<std::vector<uint8_t>> Fuzz_TakeSent(const NetAddress& to);
// Forgets every queued and sent packet and every socket.
void Fuzz_ResetTransport();
// The number of sockets the engine has open on the fake transport (control socket included).
int Fuzz_OpenSockets();
