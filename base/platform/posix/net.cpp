/*
 * posix/net.cpp: TCP sockets on Linux and other POSIX systems: BSD sockets and poll; the host lookup over
 * getaddrinfo comes from net-lookup.h.
 * Depends on: libc.
 */
#include "base/platform/net-os.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/platform/net-lookup.h"  // after the resolver's headers

// Gives the socket layer TCP over IPv4 on plain file descriptors. A server goes through
// netOsSocket, netOsBind and netOsListen, then netOsWait and netOsAccept; a client needs only
// netOsSocket and netOsConnect before both sides use netOsSend and netOsRecv. The reason for a
// failure stays in errno, so netOsError has to be called before another system call overwrites it.
// The size check backs the casts that hand the address record straight to the system as a
// sockaddr.
static_assert(sizeof(SYS_SocketAddress_t) == sizeof(struct sockaddr_in), "the address record is a sockaddr_in");

void netOsStart(void) { signal(SIGPIPE, SIG_IGN); }

void netOsStop(void) {}

int netOsError(void) { return errno; }

const char *netOsErrorText(int code) { return strerror(code); }

int netOsSocket(void) { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void netOsClose(int handle, bool shutdownFirst) {
    // SHUT_RDWR ends the connection itself, even when another descriptor still refers to the same
    // socket; close alone gives up only this descriptor.
    if (shutdownFirst) shutdown(handle, SHUT_RDWR);
    close(handle);
}

int netOsConnect(int handle, const SYS_SocketAddress_t *address) {
    int result;
    do {
        result = connect(handle, (const struct sockaddr *)address, sizeof(*address));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

int netOsBind(int handle, const SYS_SocketAddress_t *address) {
    int reuse = 1;  // a restarted server may bind while old connections linger in TIME_WAIT
    // The option acts on a later bind, so it has to be set first. Its result is ignored: without
    // it the bind may still succeed.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    return bind(handle, (const struct sockaddr *)address, sizeof(*address)) == 0 ? 0 : -1;
}

int netOsListen(int handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : -1; }

int netOsLocalAddress(int handle, SYS_SocketAddress_t *address) {
    socklen_t length = sizeof(*address);
    return getsockname(handle, (struct sockaddr *)address, &length) == 0 ? 0 : -1;
}

int netOsPeerAddress(int handle, SYS_SocketAddress_t *address) {
    socklen_t length = sizeof(*address);
    return getpeername(handle, (struct sockaddr *)address, &length) == 0 ? 0 : -1;
}

int netOsAccept(int handle) {
    int client;
    do {
        // SOCK_CLOEXEC is asked for again because an accepted socket does not inherit the flag
        // from the listening one.
        client = accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    return client;
}

int netOsWait(const int *handles, int32 count, int8 *state) {
    struct pollfd fds[SYS_SOCKET_SET_SIZE];
    // The clamp keeps the loops inside the fixed fds array.
    if (count > SYS_SOCKET_SET_SIZE) count = SYS_SOCKET_SET_SIZE;
    for (int32 i = 0; i < count; i++) fds[i] = {handles[i], POLLIN, 0};
    int ready;
    do {
        ready = poll(fds, (nfds_t)count, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    // POLLNVAL is tested first because it also makes revents nonzero. Hang-up and error count as
    // ready too, so the caller's next netOsRecv or netOsAccept finds out what happened.
    for (int32 i = 0; i < count; i++)
        state[i] = (fds[i].revents & POLLNVAL) ? -1 : fds[i].revents != 0 ? 1 : 0;
    return 0;
}

long netOsSend(int handle, const void *data, long length) {
    ssize_t sent;
    do {
        // May send fewer bytes than asked; the count is returned and the caller sends the rest.
        sent = send(handle, data, (size_t)length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return (long)sent;
}

long netOsRecv(int handle, void *buffer, long size) {
    ssize_t got;
    do {
        got = recv(handle, buffer, (size_t)size, 0);
    } while (got < 0 && errno == EINTR);
    return (long)got;
}
