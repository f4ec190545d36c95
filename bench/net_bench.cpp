// Reliable message rate of the datagram driver over UDP on 127.0.0.1: a client sends messages
// of 1 KB, 8 KB and 16 KB to an engine server in a child process and waits until the server
// has acknowledged every fragment; next to it, a raw UDP socket sends the same bytes to a
// child that echoes them back. Compare the "messages_per_second" counters: one reliable
// message costs one round trip per 8000-byte fragment, the raw echo one round trip in all.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "net/net.h"
#include "net/net_udp.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "server/server.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t LOCALHOST = 0x7f000001;
constexpr double CHILD_LIFETIME = 300.0;

struct Session {
    bool ready = false;
    ksocket* client = nullptr;
    pid_t server = -1;
    pid_t echo = -1;
    int raw_socket = -1;
    int echo_port = 0;
};
Session session;

// The engine server: accepts one client and reads (and so acknowledges) what it sends.
[[noreturn]] void RunServerChild()
{
    ksocket* sock = nullptr;
    const double start = NET_RefreshClock();
    while (NET_RefreshClock() - start < CHILD_LIFETIME) {
        if (!sock) {
            sock = NET_PollNewConnection();
            continue;
        }
        if (NET_GetMessage(sock) < 0)
            _exit(1);
    }
    _exit(0);
}

// The raw echo: every datagram goes straight back.
[[noreturn]] void RunEchoChild(int socket)
{
    static uint8_t buffer[65536];
    const double start = Plat_ClockSeconds();
    while (Plat_ClockSeconds() - start < CHILD_LIFETIME) {
        uint32_t ip = 0;
        int port = 0;
        const int got = Plat_UdpReceive(socket, buffer, sizeof buffer, &ip, &port);
        if (got > 0)
            Plat_UdpSend(socket, buffer, got, ip, port);
    }
    _exit(0);
}

bool StartSession()
{
    if (session.ready)
        return session.client != nullptr;
    session.ready = true;
    static std::vector<uint8_t> memory(32 << 20);
    Memory_Init(memory.data(), int64_t(memory.size()));
    host_startup.membase = memory.data();
    host_startup.memsize = int(memory.size());
    Cbuf_Allocate();
    static const char* argv[] = {"", "-ip", "127.0.0.1", "-listen"};
    Args_Init(4, argv);
    Console_Setup();
    Host_RegisterVars();
    server_persistent.max_clients = 4;
    net_default_port = 0;  // the system picks a free port
    NET_Init();
    int server_port = 0;
    Plat_UdpLocalAddress(wins_accept_socket, nullptr, &server_port);

    session.server = fork();
    if (session.server == 0)
        RunServerChild();
    char host[64];
    snprintf(host, sizeof host, "127.0.0.1:%d", server_port);
    session.client = net_connection_drivers[NET_DRIVER_DATAGRAM].connect(host);

    const int echo_socket = Plat_UdpOpen(LOCALHOST, 0, nullptr);
    Plat_UdpLocalAddress(echo_socket, nullptr, &session.echo_port);
    session.echo = fork();
    if (session.echo == 0)
        RunEchoChild(echo_socket);
    Plat_UdpClose(echo_socket);
    session.raw_socket = Plat_UdpOpen(LOCALHOST, 0, nullptr);
    return session.client != nullptr;
}

void StopSession()
{
    for (pid_t child : {session.server, session.echo}) {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

void BM_ReliableMessage(benchmark::State& state)
{
    if (!StartSession()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    std::vector<uint8_t> bytes(size_t(state.range(0)), 0x5a);
    MessageBuffer message = {0, 0, bytes.data(), int(bytes.size()), int(bytes.size())};
    for (auto _ : state) {
        if (NET_SendMessage(session.client, &message) != 1) {
            state.SkipWithError("send failed");
            return;
        }
        while (!NET_ReliableReady(session.client))
            if (NET_GetMessage(session.client) < 0) {
                state.SkipWithError("connection lost");
                return;
            }
    }
    state.counters["messages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RawUdpEcho(benchmark::State& state)
{
    if (!StartSession()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    std::vector<uint8_t> bytes(size_t(state.range(0)), 0x5a);
    std::vector<uint8_t> back(bytes.size());
    for (auto _ : state) {
        Plat_UdpSend(session.raw_socket, bytes.data(), int(bytes.size()), LOCALHOST, session.echo_port);
        while (Plat_UdpReceive(session.raw_socket, back.data(), int(back.size()), nullptr, nullptr) <= 0) {
        }
    }
    state.counters["messages_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_ReliableMessage)->Arg(1024)->Arg(8192)->Arg(16384)->MinTime(1.0);
BENCHMARK(BM_RawUdpEcho)->Arg(1024)->Arg(8192)->Arg(16384)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    StopSession();
    benchmark::Shutdown();
    return 0;
}
