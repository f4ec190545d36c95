// The fuzz targets' shared set-up, per-input reset, fatal-error trap and in-memory transport.
#include "tests/fuzz/harness.h"

#include "client/client.h"
#include "client/menuscript.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "net/net_transport.h"
#include "render/gl_model.h"
#include "render/gl_texman.h"
#include "server/progs/progs.h"
#include "server/server.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#ifndef KELVO_MAKE_SAMPLE_GAME
#error "the harness needs the sample-game generator's path"
#endif

namespace {

// Brings the engine up once per process on a generated sample game, then returns it to a marked
// state between inputs. A target calls Fuzz_Init first, may load lasting data and raise the mark,
// then for an input resets, writes game files and runs engine code. Fatal errors end in the trap,
// which throws for allowed messages and aborts for others. With networking on, datagrams queued by
// a target wait in fake socket inboxes for the engine to read, and its replies collect by
// destination address until taken.
constexpr int64_t FUZZ_MEMORY = 96 << 20;

bool started = false;
bool keep_models = false;
int reset_mark = 0;
std::string game_dir;
std::vector<std::string> allowed_fatal;
std::vector<uint8_t> memory_block;

void RemoveWorkFolder()
{
    if (const char* keep = getenv("KELVO_FUZZ_KEEP"); keep && keep[0] == '1')
        return;
    // The error_code overload reports failure without throwing, which matters in an exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(game_dir).parent_path(), ignored);
}

// A fresh work folder holding base/yv1 (the sample game) and base/fuzz (the writable folder).
std::string MakeWorkFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on pattern is the real folder path.
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        abort();
    }
    // Every image and model buffer goes through the debug allocator: its log would grow by a
    // line per call, so it goes nowhere. The process keeps its working folder (libFuzzer's
    // corpus paths are relative to it).
    const std::string cfg_path = pattern + "/mss-global.cfg";
    FILE* cfg = fopen(cfg_path.c_str(), "w");
    if (cfg) {
        fprintf(cfg, "LogFileName = /dev/null\nLocalCFGFile = %s/mss.cfg\n", pattern.c_str());
        fclose(cfg);
    }
    // Set before the generator is started, so that child process inherits it too.
    setenv("MSS_CFG", cfg_path.c_str(), 1);
    const std::string make = std::string("\"") + KELVO_MAKE_SAMPLE_GAME + "\" \"" + pattern +
                             "/base\" >/dev/null 2>&1";
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "fuzz harness: the sample game could not be made\n");
        abort();
    }
    std::filesystem::create_directories(pattern + "/base/fuzz");
    return pattern + "/base/fuzz";
}

// Console output of a dedicated server goes to standard output; libFuzzer reports on
// standard error, which stays. The regression runner reports on standard output itself.
void QuietStandardOutput()
{
#ifdef KELVO_FUZZ_REGRESSIONS
    return;
#endif
    if (const char* verbose = getenv("KELVO_FUZZ_VERBOSE"); verbose && verbose[0] == '1')
        return;
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        // Descriptor 1 becomes its own reference to /dev/null, so null_fd can be closed. If the
        // open failed, output stays as it was.
        dup2(null_fd, 1);
        close(null_fd);
    }
}

// Declared early because Fuzz_Init needs it; the definition follows the fake driver's functions
// below.
void InstallFakeTransport();

}  // namespace

// The fatal-error trap: the fuzz and regression programs link with
// --wrap=<SysWin_FatalError>, so every call of it from another unit lands here.
extern "C" [[noreturn]] void __wrap__Z17SysWin_FatalErrorPKcz(const char* fmt, ...)
{
    // Allowed parts are searched for in the formatted message, cut to 1023 characters, not in the
    // format string. The function may not return, so an allowed error leaves by exception.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    for (const std::string& part : allowed_fatal) {
        if (strstr(text, part.c_str()))
            throw FuzzFatal{};
    }
    fprintf(stderr, "\n==fuzz== fatal error reached from input: %s\n", text);
    fflush(stderr);
    abort();
}

// Only the first call counts: later ones return at once and their parts are ignored, so a process
// has one configuration.
void Fuzz_Init(unsigned parts)
{
    if (started)
        return;
    started = true;
    Host_InstallHooks();  // as the process entry does
    game_dir = MakeWorkFolder();
    atexit(RemoveWorkFolder);
    QuietStandardOutput();

    const std::string base = std::filesystem::path(game_dir).parent_path().string();
    // Static, as host_startup keeps a pointer into this text after the function returns.
    static std::string base_text = base;
    static std::vector<const char*> argv = {""};
    if (parts & FUZZ_DEDICATED) {
        argv.push_back("-dedicated");
        argv.push_back("4");
    }
    if (!(parts & FUZZ_NETWORK))
        argv.push_back("-nolan");
    argv.push_back("-noudp");
    Args_Init(int(argv.size()), argv.data());
    sys_dedicated = (parts & FUZZ_DEDICATED) ? 1 : 0;

    memory_block.resize(FUZZ_MEMORY);
    // The engine's memory comes from this block, which must never be resized afterwards: the
    // pointers into it would dangle.
    Memory_Init(memory_block.data(), FUZZ_MEMORY);
    host_startup.basedir = base_text.c_str();
    host_startup.cachedir = nullptr;
    host_startup.membase = memory_block.data();
    host_startup.memsize = int(FUZZ_MEMORY);
    Math_InitConstants();
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    COM_Startup();
    Console_Setup();
    if (parts & FUZZ_SCRIPT) {
        Host_SetupClientSlots();
        Cvar_RegisterVariable(&developer);
    } else {
        Host_RegisterVars();
    }
    PR_RegisterCommands();
    Mod_Startup();
    // The driver table is filled before NET_Init, so networking starts with the fake driver in
    // place.
    if (parts & FUZZ_NETWORK)
        InstallFakeTransport();
    NET_Init();
    SV_RegisterCvars();
    Cvar_RegisterScriptCommands();
    if (parts & FUZZ_CLIENT) {
        CL_Startup();
        MenuScript_Startup();
    }
    COM_AddSearchDir(game_dir.c_str());
    Rng_Seed(12345);
    // What start-up has allocated so far lies below the mark and survives each Fuzz_Reset.
    host_hunk_mark = Hunk_GetLowMark();
    reset_mark = host_hunk_mark;
}

// Keeps everything now on the low hunk across resets. To keep models, call Fuzz_KeepModels(true)
// as well: the mark alone leaves their memory but loses the table, and the flag alone leaves a
// table pointing at freed memory.
void Fuzz_Mark()
{
    reset_mark = Hunk_GetLowMark();
}

void Fuzz_KeepModels(bool keep)
{
    keep_models = keep;
}

void Fuzz_Reset()
{
    Hunk_FreeToLowMark(reset_mark);
    Cache_FlushAll_f();
    if (!keep_models) {
        memset(mod_table, 0, sizeof mod_table);
        mod_numknown = 0;
    }
    gl_texture_count = 0;
    // What an input queued (a "wait" keeps the rest for the next frame) runs out here.
    for (int i = 0; i < 4 && Cbuf_PendingSize(); i++)
        Fuzz_Run(Cbuf_ExecutePending);
    // Seeded last, so random numbers drawn by leftover commands do not change what the next input
    // sees.
    Rng_Seed(12345);
}

// Parts add up for the life of the process, so a target should register its own once, not per
// input.
void Fuzz_AllowFatal(const char* part)
{
    allowed_fatal.emplace_back(part);
}

const std::string& Fuzz_GameDir()
{
    return game_dir;
}

void Fuzz_WriteGameFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = game_dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        perror(path.c_str());
        abort();
    }
    // An empty input still leaves an empty file; data may then be null, so it is not passed on.
    if (size)
        fwrite(data, 1, size, file);
    fclose(file);
}

void Fuzz_WriteGameFile(const std::string& name, const std::string& text)
{
    Fuzz_WriteGameFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Fuzz_RemoveGameFile(const std::string& name)
{
    unlink((game_dir + "/" + name).c_str());
}

// A running level is reused by later inputs. False means the spawn did not leave the server
// active.
bool Fuzz_EnsureLevel()
{
    if (server_state.active)
        return true;
    Fuzz_Run([] { SpawnServer("start"); });
    return server_state.active != 0;
}

// --- The in-memory transport -----------------------------------------------------------------

namespace {

struct Packet {
    NetAddress from;
    std::vector<uint8_t> bytes;
};

// A socket number is an index into fake_sockets. Number 0 is the accept socket; peer has meaning
// only once connected is set.
struct FakeSocket {
    bool open = false;
    bool connected = false;
    NetAddress peer = {};
    std::deque<Packet> inbox;
};

std::vector<FakeSocket> fake_sockets;
std::map<std::string, std::vector<std::vector<uint8_t>>> fake_sent;

// The key is the raw bytes of the whole structure, so addresses must start zeroed, as Fuzz_Address
// makes them, or equal ones could differ.
std::string AddressKey(const NetAddress& a)
{
    return std::string(reinterpret_cast<const char*>(&a), sizeof a);
}

// The port is stored high byte first: 105 and 220 give 105 * 256 + 220 = 27100.
int PortOf(const NetAddress* a)
{
    return (a->data[0] << 8) | a->data[1];
}

bool SameHost(const NetAddress* a, const NetAddress* b)
{
    return a->family == b->family && !memcmp(a->data + 2, b->data + 2, 4);
}

// Null for a number out of range or closed. Don't hold the pointer across FakeOpen, which may move
// the vector.
FakeSocket* SocketAt(int socket)
{
    if (socket < 0 || socket >= int(fake_sockets.size()) || !fake_sockets[size_t(socket)].open)
        return nullptr;
    return &fake_sockets[size_t(socket)];
}

// Takes the lowest closed slot from 1 up, else grows the vector. FakeInit must have run, so that
// slot 0 is already the accept socket.
int FakeOpen(int)
{
    for (size_t i = 1; i < fake_sockets.size(); i++) {
        if (!fake_sockets[i].open) {
            fake_sockets[i] = FakeSocket{};
            fake_sockets[i].open = true;
            return int(i);
        }
    }
    fake_sockets.emplace_back();
    fake_sockets.back().open = true;
    return int(fake_sockets.size() - 1);
}

int FakeInit()
{
    fake_sockets.clear();
    fake_sockets.emplace_back();
    fake_sockets[0].open = true;
    net_udp_available = 1;
    return 0;
}

// The slot is emptied, not erased, so other sockets keep their numbers. Closing 0 does nothing.
int FakeClose(int socket)
{
    if (FakeSocket* s = SocketAt(socket); s && socket != 0)
        *s = FakeSocket{};
    return 0;
}

int FakeConnect(int socket, NetAddress* address)
{
    if (FakeSocket* s = SocketAt(socket)) {
        s->connected = true;
        s->peer = *address;
    }
    return 0;
}

// Only peeks: returns the accept socket's number, 0, while a datagram waits there, and -1
// otherwise.
int FakeCheckNew()
{
    return !fake_sockets.empty() && !fake_sockets[0].inbox.empty() ? 0 : -1;
}

int FakeRead(int socket, uint8_t* buffer, int length, NetAddress* from)
{
    FakeSocket* s = SocketAt(socket);
    if (!s || s->inbox.empty())
        return 0;
    Packet packet = std::move(s->inbox.front());
    s->inbox.pop_front();
    // One read uses up one datagram: with 1500 bytes queued and room for 1024, it returns 1024 and
    // the other 476 are lost.
    const int n = int(packet.bytes.size()) < length ? int(packet.bytes.size()) : length;
    if (n > 0)
        memcpy(buffer, packet.bytes.data(), size_t(n));
    *from = packet.from;
    return n;
}

// The sending socket is ignored; the datagram is filed under its destination for Fuzz_TakeSent.
int FakeWrite(int, const uint8_t* buffer, int length, NetAddress* to)
{
    fake_sent[AddressKey(*to)].emplace_back(buffer, buffer + length);
    return length;
}

int FakeBroadcast(int, const uint8_t*, int length)
{
    return length;
}

// The text lives in one static buffer, overwritten by the next call.
const char* FakeAddressToString(NetAddress* a)
{
    static char text[NET_ADDRESS_TEXT_SIZE];
    snprintf(text, sizeof text, "%d.%d.%d.%d:%d", a->data[2], a->data[3], a->data[4], a->data[5], PortOf(a));
    return text;
}

int FakeStringToAddress(const char* text, NetAddress* a)
{
    int b[4], port = NET_DEFAULT_PORT;
    // Four numbers are enough, since port already holds the default; with fewer, the address is
    // left untouched.
    if (sscanf(text, "%d.%d.%d.%d:%d", &b[0], &b[1], &b[2], &b[3], &port) < 4)
        return -1;
    *a = Fuzz_Address(b[3], port);
    // Fuzz_Address fixes the first three numbers at 10.0.0, so all four are replaced by those
    // parsed.
    for (int i = 0; i < 4; i++)
        a->data[2 + i] = uint8_t(b[i]);
    return 0;
}

int FakeSocketAddress(int socket, NetAddress* a)
{
    *a = Fuzz_Address(1, 26000 + socket);
    return 0;
}

int FakeNameFromAddress(NetAddress* a, char* text)
{
    snprintf(text, NET_ADDRESS_TEXT_SIZE, "%s", FakeAddressToString(a));
    return 0;
}

int FakeAddressFromName(const char* text, NetAddress* a)
{
    return FakeStringToAddress(text, a);
}

// Three results: 0 for the same host and port, 1 for the same host on another port, -1 for another
// host.
int FakeCompare(NetAddress* a, NetAddress* b)
{
    if (!SameHost(a, b))
        return -1;
    return PortOf(a) == PortOf(b) ? 0 : 1;
}

int FakeGetPort(NetAddress* a)
{
    return PortOf(a);
}

int FakeSetPort(NetAddress* a, int port)
{
    a->data[0] = uint8_t(port >> 8);
    a->data[1] = uint8_t(port);
    return 0;
}

// Sockets outlive a shutdown; the next FakeInit clears them.
void FakeShutdown() {}
void FakeListen(int) {}

void InstallFakeTransport()
{
    TransportDriver& t = net_transport_drivers[0];
    t = TransportDriver{};
    t.name = "fuzz";
    t.init = FakeInit;
    t.shutdown = FakeShutdown;
    t.listen = FakeListen;
    t.open_socket = FakeOpen;
    t.close_socket = FakeClose;
    t.connect = FakeConnect;
    t.check_new_connection = FakeCheckNew;
    t.read = FakeRead;
    t.write = FakeWrite;
    t.broadcast = FakeBroadcast;
    t.address_to_string = FakeAddressToString;
    t.string_to_address = FakeStringToAddress;
    t.get_socket_address = FakeSocketAddress;
    t.name_from_address = FakeNameFromAddress;
    t.address_from_name = FakeAddressFromName;
    t.address_compare = FakeCompare;
    t.get_port = FakeGetPort;
    t.set_port = FakeSetPort;
    net_numtransports = 1;
}

}  // namespace

NetAddress Fuzz_Address(int host, int port)
{
    NetAddress a = {};
    a.family = NET_FAMILY_INET;
    a.data[0] = uint8_t(port >> 8);
    a.data[1] = uint8_t(port);
    a.data[2] = 10;
    a.data[3] = 0;
    a.data[4] = 0;
    a.data[5] = uint8_t(host);
    return a;
}

void Fuzz_QueueControl(const NetAddress& from, const uint8_t* data, size_t size)
{
    if (fake_sockets.empty())
        return;
    fake_sockets[0].inbox.push_back({from, std::vector<uint8_t>(data, data + size)});
}

// Delivers to the open socket connected to exactly this address, compared byte for byte. Without
// one the datagram is dropped.
void Fuzz_QueueToPeerSocket(const NetAddress& from, const uint8_t* data, size_t size)
{
    for (size_t i = 1; i < fake_sockets.size(); i++) {
        FakeSocket& s = fake_sockets[i];
        if (s.open && s.connected && !memcmp(&s.peer, &from, sizeof from)) {
            s.inbox.push_back({from, std::vector<uint8_t>(data, data + size)});
            return;
        }
    }
}

// Hands over the datagrams in sending order and forgets them, so a second call returns only newer
// ones.
std::vector<std::vector<uint8_t>> Fuzz_TakeSent(const NetAddress& to)
{
    auto found = fake_sent.find(AddressKey(to));
    if (found == fake_sent.end())
        return {};
    std::vector<std::vector<uint8_t>> out = std::move(found->second);
    fake_sent.erase(found);
    return out;
}

// Drops undelivered data in both directions, but sockets stay open and connected.
void Fuzz_ResetTransport()
{
    for (FakeSocket& s : fake_sockets)
        s.inbox.clear();
    fake_sent.clear();
}

// The accept socket is counted, so after FakeInit the result is 1 with no connections.
int Fuzz_OpenSockets()
{
    int count = 0;
    for (const FakeSocket& s : fake_sockets)
        count += s.open ? 1 : 0;
    return count;
}
