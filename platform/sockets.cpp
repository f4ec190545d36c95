// Sockets: POSIX IPv4 datagram sockets in place of the Winsock library, and host-name
// look-ups bounded in time by running them on a helper thread.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

// Provides non-blocking IPv4 datagram sockets and name look-ups with a time limit. Addresses and
// ports cross this interface in host byte order and are swapped only where a system structure is
// filled or read. The socket calls work directly on the descriptor that Plat_UdpOpen returns and
// keep no state of their own. A look-up instead passes a shared LookupState to a detached thread,
// which publishes its answer there while the caller waits on the condition variable.
int Plat_UdpOpen(uint32_t bind_ip, int port, int* address_in_use)
{
    if (address_in_use)
        *address_in_use = 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(bind_ip);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // errno is read before close, which may overwrite it.
        if (address_in_use && errno == EADDRINUSE)
            *address_in_use = 1;
        close(fd);
        return -1;
    }
    return fd;
}

void Plat_UdpClose(int socket)
{
    // Accepts the -1 of a failed open and does nothing with it.
    if (socket >= 0)
        close(socket);
}

int Plat_UdpSetBroadcast(int socket)
{
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

// A refused earlier send shows up as an error on the next receive; it says nothing about the
// datagrams waiting, so it counts as "none now" like a would-block.
static int QuietReceiveError(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED || error == EINTR;
}

// Returns the number of bytes received. A datagram longer than length is cut to fit and its
// remainder is lost. The sender outputs are optional and are written only on success.
int Plat_UdpReceive(int socket, uint8_t* buffer, int length, uint32_t* from_ip, int* from_port)
{
    if (length < 0)
        return PLAT_SOCKET_ERROR;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    const ssize_t got = recvfrom(socket, buffer, static_cast<size_t>(length), 0,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0)
        return QuietReceiveError(errno) ? PLAT_SOCKET_NONE : PLAT_SOCKET_ERROR;
    if (from_ip)
        *from_ip = ntohl(from.sin_addr.s_addr);
    if (from_port)
        *from_port = ntohs(from.sin_port);
    return static_cast<int>(got);
}

// Leaves the datagram queued for a later receive: with 600 bytes waiting it returns 600 and
// removes nothing.
int Plat_UdpPeek(int socket)
{
    uint8_t byte;
    // MSG_TRUNC makes the call give the datagram's whole length, not the one byte copied.
    const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_TRUNC);
    if (got < 0)
        return QuietReceiveError(errno) ? PLAT_SOCKET_NONE : PLAT_SOCKET_ERROR;
    return static_cast<int>(got);
}

int Plat_UdpSend(int socket, const uint8_t* data, int length, uint32_t to_ip, int to_port)
{
    if (length < 0)
        return PLAT_SOCKET_ERROR;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(to_port));
    to.sin_addr.s_addr = htonl(to_ip);
    const ssize_t sent = sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        // A full send queue counts as "not now" rather than as a failure, since the socket never
        // waits for room.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)
            return PLAT_SOCKET_NONE;
        return PLAT_SOCKET_ERROR;
    }
    return static_cast<int>(sent);
}

// After a bind to port 0 this is how to learn which port the system picked.
int Plat_UdpLocalAddress(int socket, uint32_t* ip, int* port)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (ip)
        *ip = ntohl(address.sin_addr.s_addr);
    if (port)
        *port = ntohs(address.sin_port);
    return 0;
}

int Plat_HostName(char* out, int size)
{
    if (size <= 0)
        return -1;
    if (gethostname(out, static_cast<size_t>(size)) != 0)
        return -1;
    // A name cut to fit may come back without its terminator, so the last byte is forced to zero.
    out[size - 1] = 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Bounded look-ups. The resolver has no time limit of its own, so it runs on a detached
// thread; the caller waits for its answer at most the given time. The shared record lives as
// long as either side holds it, so a late answer writes into memory nobody reads any more.

struct LookupState {
    // Guards the fields below, which the look-up thread writes and the caller reads.
    std::mutex lock;
    std::condition_variable done_signal;
    // Tells a look-up still running from one that finished without finding anything.
    bool done = false;
    bool found = false;
    uint32_t ip = 0;
    std::string text;
};

static bool WaitForLookup(const std::shared_ptr<LookupState>& state, double timeout_seconds)
{
    std::unique_lock<std::mutex> guard(state->lock);
    const auto limit = std::chrono::duration<double>(timeout_seconds > 0 ? timeout_seconds : 0);
    // The predicate covers an answer that arrived before the wait began as well as spurious
    // wake-ups. A zero or negative timeout accepts only an answer that is already there.
    state->done_signal.wait_for(guard, limit, [&] { return state->done; });
    return state->done && state->found;
}

// Carries the thread's own reference to the state, which keeps the state alive after a caller has
// timed out and left.
struct LookupJob {
    std::shared_ptr<LookupState> state;
    void (*work)(LookupState*, std::string);
    std::string argument;
};

static void* RunLookupJob(void* raw)
{
    // Takes ownership of the job, so it is deleted and its state reference dropped when the work
    // returns.
    std::unique_ptr<LookupJob> job(static_cast<LookupJob*>(raw));
    job->work(job->state.get(), job->argument);
    return nullptr;
}

// False when no thread could be made: the look-up then fails like an unknown name.
static bool StartLookupThread(const std::shared_ptr<LookupState>& state, void (*work)(LookupState*, std::string),
                              std::string argument)
{
    LookupJob* job = new LookupJob{state, work, std::move(argument)};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunLookupJob, job) != 0) {
        // The thread never started, so ownership of the job is still here.
        delete job;
        return false;
    }
    pthread_detach(thread);
    return true;
}

// Resolves without holding the lock and takes it only to publish. Holding it during the slow call
// would keep the waiting caller from waking at its time limit.
static void ForwardLookup(LookupState* state, std::string name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    uint32_t ip = 0;
    bool found = false;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &results) == 0) {
        for (addrinfo* entry = results; entry; entry = entry->ai_next) {
            if (entry->ai_family == AF_INET && entry->ai_addr) {
                // The first IPv4 entry wins, and it is copied out before the list is freed.
                ip = ntohl(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
                found = true;
                break;
            }
        }
        freeaddrinfo(results);
    }
    std::lock_guard<std::mutex> guard(state->lock);
    state->ip = ip;
    state->found = found;
    state->done = true;
    state->done_signal.notify_all();
}

// The argument is not text but the four raw address bytes in network order.
static void ReverseLookup(LookupState* state, std::string address_bytes)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    memcpy(&address.sin_addr.s_addr, address_bytes.data(), 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of coming back as its numeric form.
    const bool found = getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host,
                                   nullptr, 0, NI_NAMEREQD) == 0;
    std::lock_guard<std::mutex> guard(state->lock);
    if (found)
        state->text = host;
    state->found = found;
    state->done = true;
    state->done_signal.notify_all();
}

// Returns -1 alike for an empty name, a thread that could not start, a timeout and an unknown
// name; ip is written only on success.
int Plat_LookupHostName(const char* name, uint32_t* ip, double timeout_seconds)
{
    if (!name || !*name)
        return -1;
    auto state = std::make_shared<LookupState>();
    if (!StartLookupThread(state, ForwardLookup, name))
        return -1;
    if (!WaitForLookup(state, timeout_seconds))
        return -1;
    std::lock_guard<std::mutex> guard(state->lock);
    *ip = state->ip;
    return 0;
}

int Plat_LookupAddressName(uint32_t ip, char* out, int size, double timeout_seconds)
{
    if (size <= 0)
        return -1;
    const uint32_t network_order = htonl(ip);
    std::string bytes(reinterpret_cast<const char*>(&network_order), 4);
    auto state = std::make_shared<LookupState>();
    if (!StartLookupThread(state, ReverseLookup, bytes))
        return -1;
    if (!WaitForLookup(state, timeout_seconds))
        return -1;
    std::lock_guard<std::mutex> guard(state->lock);
    // A name longer than size - 1 characters is cut and still terminated.
    snprintf(out, static_cast<size_t>(size), "%s", state->text.c_str());
    return 0;
}

int Plat_ParseIpv4(const char* text, uint32_t* ip)
{
    in_addr address{};
    if (!text || inet_pton(AF_INET, text, &address) != 1)
        return -1;
    *ip = ntohl(address.s_addr);
    return 0;
}
