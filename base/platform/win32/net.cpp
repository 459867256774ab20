/*
 * win32/net.cpp: TCP sockets on Windows: Winsock (started as version 1.1) and WSAPoll; the host lookup over
 * getaddrinfo comes from net-lookup.h.
 * Socket handles are kernel handles that fit in an int.
 * Depends on: ws2_32.
 */
#include "base/platform/net-os.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

#include "base/platform/net-lookup.h"  // after the resolver's headers

// Gives the socket layer TCP over Winsock, which has to be started with netOsStart before the
// other calls work. Winsock's SOCKET values are narrowed to int on the way out and widened again
// on each call. Failures come back as -1, with the reason in Winsock's own per-thread error code
// rather than in errno, so netOsError should be read before another Winsock call.
static_assert(sizeof(SYS_SocketAddress_t) == sizeof(struct sockaddr_in), "the address record is a sockaddr_in");

static int started = 0;  // WSAStartup calls not yet matched by WSACleanup

void netOsStart(void) {
    WSADATA data;
    // Winsock counts successful starts and wants one cleanup for each. A failed start is not
    // counted, so netOsStop does not try to undo it.
    if (WSAStartup(MAKEWORD(1, 1), &data) == 0) started++;
}

void netOsStop(void) {
    if (started > 0 && WSACleanup() == 0) started--;
}

int netOsError(void) { return WSAGetLastError(); }

const char *netOsErrorText(int code) {
    // One buffer per thread: the text stays valid until the same thread asks again, and threads do
    // not overwrite each other's.
    static thread_local char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  (DWORD)code, 0, text, sizeof(text), nullptr);
    // Cuts the line break and full stop so that the words can stand inside a longer message:
    // "Refused.\r\n" shrinks from 10 characters to the 7 of "Refused". If the system knows no
    // text, length is 0 and the loop is skipped.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        text[--length] = '\0';
    if (length == 0) snprintf(text, sizeof(text), "socket error %d", code);
    return text;
}

int netOsSocket(void) {
    SOCKET handle = socket(AF_INET, SOCK_STREAM, 0);
    // Compared as a SOCKET, before the cast to int: INVALID_SOCKET is the system's failure mark,
    // -1 the one promised to callers.
    if (handle == INVALID_SOCKET) return -1;
    // Keeps child processes from inheriting the socket, which could otherwise hold the connection
    // open after this process closes it.
    SetHandleInformation((HANDLE)handle, HANDLE_FLAG_INHERIT, 0);
    return (int)handle;
}

void netOsClose(int handle, bool shutdownFirst) {
    if (shutdownFirst) shutdown((SOCKET)handle, SD_BOTH);
    closesocket((SOCKET)handle);
}

int netOsConnect(int handle, const SYS_SocketAddress_t *address) {
    return connect((SOCKET)handle, (const struct sockaddr *)address, sizeof(*address)) == 0 ? 0 : -1;
}

int netOsBind(int handle, const SYS_SocketAddress_t *address) {
    // Windows lets a second server take a port with SO_REUSEADDR; it binds without TIME_WAIT trouble anyway.
    BOOL exclusive = TRUE;
    // Has to come before bind to have an effect on it.
    setsockopt((SOCKET)handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char *)&exclusive, sizeof(exclusive));
    return bind((SOCKET)handle, (const struct sockaddr *)address, sizeof(*address)) == 0 ? 0 : -1;
}

int netOsListen(int handle, int backlog) { return listen((SOCKET)handle, backlog) == 0 ? 0 : -1; }

int netOsLocalAddress(int handle, SYS_SocketAddress_t *address) {
    int length = sizeof(*address);
    return getsockname((SOCKET)handle, (struct sockaddr *)address, &length) == 0 ? 0 : -1;
}

int netOsPeerAddress(int handle, SYS_SocketAddress_t *address) {
    int length = sizeof(*address);
    return getpeername((SOCKET)handle, (struct sockaddr *)address, &length) == 0 ? 0 : -1;
}

int netOsAccept(int handle) {
    SOCKET client = accept((SOCKET)handle, nullptr, nullptr);
    if (client == INVALID_SOCKET) return -1;
    // The accepted socket is a handle of its own and gets the same treatment as one from
    // netOsSocket.
    SetHandleInformation((HANDLE)client, HANDLE_FLAG_INHERIT, 0);
    return (int)client;
}

int netOsWait(const int *handles, int32 count, int8 *state) {
    WSAPOLLFD fds[SYS_SOCKET_SET_SIZE];
    // Keeps both loops within the fixed fds array.
    if (count > SYS_SOCKET_SET_SIZE) count = SYS_SOCKET_SET_SIZE;
    for (int32 i = 0; i < count; i++) {
        fds[i].fd = (SOCKET)handles[i];
        fds[i].events = POLLRDNORM;
        fds[i].revents = 0;
    }
    // The timeout of -1 waits without limit, so a return means news on some handle or a failure.
    if (WSAPoll(fds, (ULONG)count, -1) == SOCKET_ERROR) return -1;
    // The order of the tests matters: POLLNVAL also makes revents nonzero and would otherwise read
    // as ready. A hang-up or error gives 1, and the following receive or accept reveals it.
    for (int32 i = 0; i < count; i++)
        state[i] = (fds[i].revents & POLLNVAL) ? -1 : fds[i].revents != 0 ? 1 : 0;
    return 0;
}

long netOsSend(int handle, const void *data, long length) {
    // Winsock takes an int length. The result may be less than length, and the caller then sends
    // what is left.
    return send((SOCKET)handle, (const char *)data, (int)length, 0);
}

long netOsRecv(int handle, void *buffer, long size) {
    return recv((SOCKET)handle, (char *)buffer, (int)size, 0);
}
