/*
 * netzwerk.cpp: the socket layer: TCP clients and a TCP server that waits on all its sockets at once, with
 * callbacks for connecting, connected, errors and disconnecting, and the "[netzwerk]" log lines.
 * Depends on: log (lines, error word), mem (host strings, client records), net-os (the system's sockets).
 */
#include "base/netzwerk.h"

#include <cstdio>
#include <cstring>

#include "base/platform/net-os.h"
#include "base/sys.h"

/* ---- state ---- */

static int32 lastConnectError = 0;  // system code of the last failed connect, 0 after one that worked

// Passed to netOsListen as the number of connections that may queue up before SYS_SocketAccept
// takes them.
#define SOCKET_BACKLOG 8
#define SOCK_FAMILY_IPV4 2  // AF_INET on every system

/* ---- internal functions ---- */

// A port in network order (big-endian bytes) from host order.
static uint16 _SockPortNet(uint16 port) {
    // The bytes are placed by hand, high one first, so the result is the same on little-endian and
    // big-endian machines: port 8080 is 0x1F90 and is stored as 1F 90.
    const uint8 bytes[2] = {(uint8)(port >> 8), (uint8)port};
    uint16 net;
    memcpy(&net, bytes, sizeof(net));
    return net;
}

// A port in host order from network order.
static uint16 _SockPort(uint16 net) {
    uint8 bytes[2];
    memcpy(bytes, &net, sizeof(bytes));
    // The reverse of _SockPortNet: the bytes 1F 90 give 0x1F << 8 | 0x90 = 8080.
    return (uint16)(bytes[0] << 8 | bytes[1]);
}

// An IPv4 address in network order as "127.0.0.1".
static void _SockDotted(uint32 address, char dotted[16]) {
    uint8 bytes[4];
    memcpy(bytes, &address, sizeof(bytes));
    snprintf(dotted, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The host for log lines. A null record or a missing host string gives "-", so SYS_SocketSend can
// log a call made without a record.
static const char *_SockHost(SYS_Socket_p sock) {
    return (sock != nullptr && sock->host != nullptr) ? sock->host : "-";
}

// Hands a message to the record's error callback, if one is set. The format must contain exactly
// one %s, for detail. The message is cut to 255 characters and lives on this function's stack, so
// a callback that wants to keep it must copy it.
static void _SockReportError(SYS_Socket_p sock, const char *format, const char *detail) {
    if (sock->error == nullptr) return;
    char message[256];
    snprintf(message, sizeof(message), format, detail);
    sock->error(sock, message);
}

// Returns the slot of a handle, or -1 when the set does not hold it.
static int32 _SetFind(const SYS_SocketSet_t *set, int handle) {
    for (int32 i = 0; i < set->count; i++)
        if (set->sockets[i] == handle) return i;
    return -1;
}

// Appends at the end, so existing slots keep their places. A handle already present, or a set that
// holds SYS_SOCKET_SET_SIZE handles, leaves the set unchanged.
static void _SetAdd(SYS_SocketSet_t *set, int handle) {
    if (_SetFind(set, handle) >= 0 || set->count >= SYS_SOCKET_SET_SIZE) return;
    set->sockets[set->count++] = handle;
}

// Closes the gap and keeps the order, which the turn-taking in _SockNextReadyClient builds on.
// With 5 handles and slot 1 removed, the 3 handles from slots 2 to 4 move down to 1 to 3. An
// unknown handle is ignored.
static void _SetRemove(SYS_SocketSet_t *set, int handle) {
    int32 i = _SetFind(set, handle);
    if (i < 0) return;
    memmove(&set->sockets[i], &set->sockets[i + 1], (size_t)(set->count - i - 1) * sizeof(int));
    set->count--;
}

// A new TCP socket for sock; on failure the log line, the error callback and code 2001.
static int _SockCreate(SYS_Socket_p sock) {
    int handle = netOsSocket();
    if (handle >= 0) return handle;
    // Read once, so that the log line and the callback speak of the same error.
    int error = netOsError();
    SYS_MSG(2, "netzwerk", "!!! socket creation error ( %d -> %s ).\n", error, netOsErrorText(error));
    _SockReportError(sock, "socket: %s", netOsErrorText(error));
    // Set after the callback, because public functions of this layer start with errClear and a
    // callback that calls one would wipe the code.
    errSetLastError(ERR_SOCK_CREATE);
    return SYS_SOCKET_NONE;
}

// Closes the record's handle and marks it as gone, so a second call does nothing and a handle
// number the system has since reused is not closed by mistake.
static void _SockCloseHandle(SYS_Socket_p sock) {
    if (sock->socket == SYS_SOCKET_NONE) return;
    netOsClose(sock->socket, true);
    sock->socket = SYS_SOCKET_NONE;
}

// Fills a client record with an accepted or ready socket: the peer's address, port and dotted host.
static void _SockTakePeer(SYS_Socket_p client, SYS_Socket_p server, int handle) {
    client->socket = handle;
    if (netOsPeerAddress(handle, &client->address) != 0) memset(&client->address, 0, sizeof(client->address));
    char dotted[16];
    _SockDotted(client->address.host, dotted);
    client->host = SYS_StrDup(dotted);
    client->port = _SockPort(client->address.port);
    client->server = server;
    client->connected = 1;
}

// Waits until a socket of the server's master set is readable; the ready ones are left in the work set.
// Sockets that were closed without leaving the set are dropped from it. -1 on failure, with its words.
static int32 _SockWait(SYS_Socket_p server, const char **reason) {
    for (;;) {
        // The wait runs on a copy, because _SetRemove shifts the slots of the master set while the
        // results are still matched to the handles by index.
        SYS_SocketSet_t waited = server->master;
        int8 state[SYS_SOCKET_SET_SIZE];
        if (netOsWait(waited.sockets, waited.count, state) != 0) {
            *reason = netOsErrorText(netOsError());
            return -1;
        }
        server->work.count = 0;
        for (int32 i = 0; i < waited.count; i++) {
            // A negative state drops the handle from the master set, and a positive one puts it in
            // the work set. The work set cannot overflow, as it gets at most one entry for each
            // waited handle.
            if (state[i] < 0) _SetRemove(&server->master, waited.sockets[i]);
            else if (state[i] > 0) server->work.sockets[server->work.count++] = waited.sockets[i];
        }
        // When the wait brought up only dropped handles, the loop waits again with the smaller
        // set, until something is ready or the master set is empty.
        if (server->work.count > 0) return 0;
        if (server->master.count == 0) {
            *reason = "no socket left to wait on";
            return -1;
        }
    }
}

// The ready client socket to serve next: the first ready one after the client served last.
static int _SockNextReadyClient(SYS_Socket_p server) {
    int32 count = server->master.count;
    for (int32 step = 1; step <= count; step++) {
        // Starts one slot past the client served last and comes to that client at the end. With 4
        // handles and turn 1 the order is 2, 3, 0, 1, so a busy client cannot keep the others
        // waiting. The modulo also copes with a turn that lies beyond a set that has shrunk since.
        int32 slot = (server->turn + step) % count;
        int handle = server->master.sockets[slot];
        if (handle == server->socket || _SetFind(&server->work, handle) < 0) continue;
        server->turn = slot;
        return handle;
    }
    return SYS_SOCKET_NONE;
}

/* ---- public functions: start-up ---- */

int32 SYS_SocketInit(void) {
    errClear();
    netOsStart();
    return 0;
}

void SYS_SocketDone(void) {
    errClear();
    netOsStop();
}

/* ---- public functions: records and connections ---- */

char *SYS_SocketResolve(const char *host) {
    errClear();
    if (host == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return nullptr;
    }
    uint32 address;
    bool notFound;
    char dotted[16];
    // Here an unknown host and a failed lookup give the same code. SYS_SocketNew tells them apart.
    if (netOsLookup(host, &address, &notFound) != 0) {
        errSetLastError(ERR_SOCK_RESOLVE);
        return nullptr;
    }
    _SockDotted(address, dotted);
    SYS_MSG(2, "netzwerk", "resolve '%s' to '%s'\n", host, dotted);
    char *copy = SYS_StrDup(dotted);
    if (copy == nullptr) errSetLastError(ERR_NO_MEMORY);
    return copy;
}

// Prepares a record for SYS_SocketConnect or SYS_SocketListen and looks up the address, but opens
// no socket. The whole record is zeroed first, so callbacks must be set after this call, and a
// record still in use must be closed before it is passed in again.
int32 SYS_SocketNew(SYS_Socket_p sock, const char *host, int32 port) {
    errClear();
    // The range check makes the later cast to uint16 lossless. Port 0 is let through for
    // SYS_SocketListen.
    if (sock == nullptr || host == nullptr || port < 0 || port > 65535) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    memset(sock, 0, sizeof(*sock));
    sock->socket = SYS_SOCKET_NONE;
    sock->host = SYS_StrDup(host);
    if (sock->host == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    sock->port = port;
    sock->address.family = SOCK_FAMILY_IPV4;
    sock->address.port = _SockPortNet((uint16)port);
    SYS_MSG(2, "netzwerk", "new socket: %s:%d\n", host, port);
    bool notFound = false;
    if (netOsLookup(host, &sock->address.host, &notFound) != 0) {
        SYS_MemFree(&sock->host);  // a record that failed here owns nothing
        errSetLastError(notFound ? ERR_SOCK_NO_HOST : ERR_SOCK_LOOKUP);
        return -1;
    }
    return 0;
}

// Runs the connecting callback, creates the socket, connects, and then runs the connect callback.
// The handle is stored only after success, so a failed attempt leaves the record's socket field as
// it was.
int32 SYS_SocketConnect(SYS_Socket_p sock) {
    errClear();
    if (sock == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_MSG(2, "netzwerk", "connect: %s:%d\n", _SockHost(sock), sock->port);
    if (sock->connecting != nullptr) sock->connecting(sock);
    int handle = _SockCreate(sock);
    if (handle == SYS_SOCKET_NONE) return -1;
    if (netOsConnect(handle, &sock->address) != 0) {
        int error = netOsError();
        // Stored before the error callback runs, so the callback can already ask
        // SYS_SocketLastError. The local copy is taken before netOsClose, which may change the
        // system's error number.
        lastConnectError = error;
        netOsClose(handle, false);
        _SockReportError(sock, "connect error: %s", netOsErrorText(error));
        SYS_MSG(2, "netzwerk", "%s (%d)\n", netOsErrorText(error), error);
        errSetLastError(ERR_SOCK_CONNECT);
        return -1;
    }
    lastConnectError = 0;
    sock->socket = handle;
    sock->connected = 1;
    // Called last, when handle and connected flag are set, so the callback can send or read at
    // once.
    if (sock->connect != nullptr) sock->connect(sock);
    return 0;
}

// Binds to the address found by SYS_SocketNew and turns the record into a server. Bind and listen
// failures are logged and set a code, but only a failed socket creation reaches the error
// callback.
int32 SYS_SocketListen(SYS_Socket_p sock) {
    errClear();
    if (sock == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (sock->connecting != nullptr) sock->connecting(sock);
    int handle = _SockCreate(sock);
    if (handle == SYS_SOCKET_NONE) return -1;
    if (netOsBind(handle, &sock->address) != 0) {
        SYS_MSG(2, "netzwerk", "unable to bind to socket (%s)...\n", netOsErrorText(netOsError()));
        netOsClose(handle, false);
        errSetLastError(ERR_SOCK_BIND);
        return -1;
    }
    if (netOsListen(handle, SOCKET_BACKLOG) != 0) {
        SYS_MSG(2, "netzwerk", "unable listen (%s)...\n", netOsErrorText(netOsError()));
        netOsClose(handle, false);
        errSetLastError(ERR_SOCK_LISTEN);
        return -1;
    }
    // With port 0 the system chooses the port during the bind, so the real one has to be read back
    // from the socket.
    if (sock->port == 0 && netOsLocalAddress(handle, &sock->address) == 0)
        sock->port = _SockPort(sock->address.port);
    sock->socket = handle;
    sock->listening = 1;
    sock->connected = 1;
    // The listening socket becomes slot 0 of a fresh master set. With turn 0, the first search for
    // a ready client starts at slot 1.
    sock->master.count = 0;
    sock->turn = 0;
    _SetAdd(&sock->master, handle);
    return 0;
}

// Blocks until there is something to serve and returns one event per call, as a new record that
// the caller must release. On failure the record is released here.
int32 SYS_SocketAccept(SYS_Socket_p server, SYS_Socket_p *clientAddress) {
    errClear();
    if (server == nullptr || clientAddress == nullptr || !server->listening) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    SYS_Socket_p client = (SYS_Socket_p)SYS_MemGet(sizeof(SYS_Socket_t), " in: SYS_SocketAccept");
    *clientAddress = client;
    if (client == nullptr) {
        errSetLastError(ERR_NO_MEMORY);
        return -1;
    }
    // The client inherits the server's callbacks; nothing it owns is shared.
    *client = *server;
    // The copy also took the server's handle, host pointer and sets. They are reset because
    // SYS_SocketFree on the client would otherwise release the server's host string.
    client->socket = SYS_SOCKET_NONE;
    client->host = nullptr;
    client->connected = 0;
    client->listening = 0;
    client->master.count = 0;
    client->work.count = 0;

    const char *reason = "";
    if (_SockWait(server, &reason) != 0) {
        SYS_MSG(2, "netzwerk", "select() error: %s\n", reason);
        SYS_MemFree(clientAddress);
        errSetLastError(ERR_SOCK_SELECT);
        return -1;
    }
    // New connections come before client data. Ready clients passed over here stay in the master
    // set, and the next call waits on them again.
    if (_SetFind(&server->work, server->socket) >= 0) {
        int handle = netOsAccept(server->socket);
        if (handle < 0) {
            SYS_MSG(2, "netzwerk", "unable to accept new connection (%s)...\n", netOsErrorText(netOsError()));
            SYS_MemFree(clientAddress);
            errSetLastError(ERR_SOCK_SELECT);
            return -1;
        }
        _SockTakePeer(client, server, handle);
        SYS_MSG(2, "netzwerk", "incoming connection from %s:%d (%d)\n", _SockHost(client), client->port, handle);
        _SetAdd(&server->master, handle);
        client->incoming = 1;
        return 0;
    }
    int ready = _SockNextReadyClient(server);
    if (ready == SYS_SOCKET_NONE) {  // only sockets that left the set meanwhile were ready
        SYS_MSG(2, "netzwerk", "select() error: %s\n", "no ready socket");
        SYS_MemFree(clientAddress);
        errSetLastError(ERR_SOCK_SELECT);
        return -1;
    }
    // This record is a second one for a socket that an earlier record already names. No data has
    // been read yet; that is left to the caller.
    _SockTakePeer(client, server, ready);
    client->incoming = 0;
    return 0;
}

// Stops the server from waiting on this client without closing the socket, so the record can still
// send and read. A client already removed still gives 0.
int32 SYS_SocketClear(SYS_Socket_p client) {
    errClear();
    if (client == nullptr || !client->connected || client->server == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    _SetRemove(&client->server->master, client->socket);
    return 0;
}

// Closes the socket but does not release the record itself; one made by SYS_SocketAccept still
// needs SYS_SocketFree. The server record must still exist when its client is closed. Closing a
// server empties its sets but leaves its clients' sockets open.
void SYS_SocketClose(SYS_Socket_p sock) {
    errClear();
    if (sock == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    // Runs first, while socket and host are still there for the callback to use.
    if (sock->disconnect != nullptr) sock->disconnect(sock, 0);
    // Must come before _SockCloseHandle, which resets the handle needed for the search. A closed
    // number left in the set could later stand for an unrelated socket.
    if (sock->server != nullptr && sock->socket != SYS_SOCKET_NONE) _SetRemove(&sock->server->master, sock->socket);
    SYS_MSG(2, "netzwerk", "close: %s:%d\n", _SockHost(sock), sock->port);
    _SockCloseHandle(sock);
    if (sock->host != nullptr) SYS_MemFree(&sock->host);
    sock->connected = 0;
    sock->listening = 0;
    sock->master.count = 0;
    sock->work.count = 0;
}

// Releases the host string and the record but leaves the socket open, because other records may
// name the same one.
void SYS_SocketFree(SYS_Socket_p *client) {
    errClear();
    if (client == nullptr || *client == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    if ((*client)->host != nullptr) SYS_MemFree(&(*client)->host);
    SYS_MemFree(client);
}

// One value shared by all records. Only SYS_SocketConnect changes it, and an attempt that fails at
// creating the socket leaves the earlier value.
int32 SYS_SocketLastError(void) {
    errClear();
    return lastConnectError;
}

/* ---- public functions: data ---- */

int32 SYS_SocketSend(SYS_Socket_p sock, const void *data, int32 length) {
    errClear();
    if (sock == nullptr || data == nullptr || length <= 0) {
        SYS_MSG(2, "netzwerk", "%s : wrong parameter.\n", _SockHost(sock));
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    if (!sock->connected || sock->socket == SYS_SOCKET_NONE) {
        errSetLastError(ERR_SOCK_SEND);
        return -1;
    }
    const char *next = (const char *)data;
    int32 left = length;
    // The system may take fewer bytes than offered: of 1000 bytes it may accept 600, and the next
    // round sends the other 400.
    while (left > 0) {
        long sent = netOsSend(sock->socket, next, left);
        // Zero counts as a failure too, otherwise the loop could turn forever. Part of the data
        // may already have gone out when -1 is returned.
        if (sent <= 0) {
            SYS_MSG(2, "netzwerk", "%s : sending error : %s\n", _SockHost(sock), netOsErrorText(netOsError()));
            errSetLastError(ERR_SOCK_SEND);
            return -1;
        }
        next += sent;
        left -= (int32)sent;
    }
    return 0;
}

// Makes a single receive and returns the number of bytes, which may be less than size. 0 means the
// peer has closed the connection and sets no error code. The data are not terminated with a null
// byte.
int32 SYS_SocketRead(SYS_Socket_p sock, void *buffer, int32 size) {
    errClear();
    if (sock == nullptr || buffer == nullptr || size <= 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    long got = netOsRecv(sock->socket, buffer, size);
    if (got < 0) {
        SYS_MSG(2, "netzwerk", "%s : receive error : %s\n", _SockHost(sock), netOsErrorText(netOsError()));
        errSetLastError(ERR_SOCK_RECV);
        return -1;
    }
    return (int32)got;
}

// Reads one line, keeps its '\n' and terminates the buffer. Reading byte by byte leaves everything
// after the line in the socket for the next call.
int32 SYS_SocketFGets(SYS_Socket_p sock, char *buffer, int32 size) {
    errClear();
    if (sock == nullptr || buffer == nullptr || size <= 0) {
        errSetLastError(ERR_INVALID_ARG);
        return -1;
    }
    int32 length = 0;
    // One byte is reserved for the terminator. With size 5, "abc\n" fits, while "abcd\n" stops
    // after the 'd' with ERR_SOCK_LINE and the '\n' is left for the next read.
    while (length < size - 1) {
        char c;
        long got = netOsRecv(sock->socket, &c, 1);
        if (got < 0) {
            buffer[length] = '\0';
            SYS_MSG(2, "netzwerk", "%s : error in receving : %s\n", _SockHost(sock), netOsErrorText(netOsError()));
            errSetLastError(ERR_SOCK_RECV);
            return -1;
        }
        // The peer closed before the line ended. The characters received so far stay in the
        // buffer, although the result is -1.
        if (got == 0) {
            buffer[length] = '\0';
            errSetLastError(ERR_SOCK_CLOSED);
            return -1;
        }
        buffer[length++] = c;
        if (c == '\n') {
            buffer[length] = '\0';
            return 0;
        }
    }
    buffer[length] = '\0';
    errSetLastError(ERR_SOCK_LINE);
    return -1;
}

/* ---- public functions: callbacks ---- */

// Stores a routine in one of the record's callback fields; a null record or routine: code 10.
template <typename Routine>
static void _SockSetCallback(SYS_Socket_p sock, Routine SYS_Socket_t::*field, Routine routine) {
    errClear();
    // As null is refused, these setters can replace a callback but not remove it. Accepted clients
    // copy the server's callbacks during SYS_SocketAccept, so a later change on the server does
    // not reach existing client records.
    if (sock == nullptr || routine == nullptr) {
        errSetLastError(ERR_INVALID_ARG);
        return;
    }
    sock->*field = routine;
}

// This callback runs only after a successful SYS_SocketConnect, not for listening or accepted
// sockets.
void SYS_SocketSetConnectCB(SYS_Socket_p sock, SYS_SocketConnect_t routine) {
    _SockSetCallback(sock, &SYS_Socket_t::connect, routine);
}

// Runs in both SYS_SocketConnect and SYS_SocketListen, before the socket exists.
void SYS_SocketSetConnectingCB(SYS_Socket_p sock, SYS_SocketConnecting_t routine) {
    _SockSetCallback(sock, &SYS_Socket_t::connecting, routine);
}

// Runs when creating a socket or connecting fails. Send and receive errors show only in the log,
// the return value and the error word.
void SYS_SocketSetErrorCB(SYS_Socket_p sock, SYS_SocketError_t routine) {
    _SockSetCallback(sock, &SYS_Socket_t::error, routine);
}

// Runs at the start of each SYS_SocketClose, even when the record has no open socket.
void SYS_SocketSetDisconnectCB(SYS_Socket_p sock, SYS_SocketDisconnect_t routine) {
    _SockSetCallback(sock, &SYS_Socket_t::disconnect, routine);
}

void SYS_SocketSetReadCB(SYS_Socket_p sock, SYS_SocketRead_t routine) {
    _SockSetCallback(sock, &SYS_Socket_t::read, routine);
}
