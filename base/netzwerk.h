/*
 * netzwerk.h: a thin TCP layer over the system's sockets (net-os.h): clients that resolve, connect, send and read lines, and a
 * small server that waits on its listening socket and its clients at once, with optional callbacks for
 * the moments of a connection's life.
 *
 * A server record's master set holds its listening socket and its clients. Every SYS_SocketAccept makes a
 * new client record: either for a new connection (incoming = 1) or for a known client whose socket has
 * data (incoming = 0). Several records may name one socket: close it through one of them only, then
 * release each record with SYS_SocketFree.
 * Depends on: log (lines, error word), mem (host strings, client records).
 */
#ifndef VELTROM_BASE_NETZWERK_H
#define VELTROM_BASE_NETZWERK_H

#include "base/types.h"

/* ---- error codes ---- */
enum {
    ERR_SOCK_SEND = 2000,      // send failed, or the record is not connected
    ERR_SOCK_CREATE = 2001,    // socket could not be created
    ERR_SOCK_CONNECT = 2002,   // connect failed
    ERR_SOCK_LOOKUP = 2003,    // address lookup failed
    ERR_SOCK_NO_HOST = 2004,   // host not found
    ERR_SOCK_BIND = 2006,      // bind failed
    ERR_SOCK_LISTEN = 2007,    // listen failed
    ERR_SOCK_SELECT = 2008,    // waiting or accept failed
    ERR_SOCK_RECV = 2009,      // receive failed
    ERR_SOCK_LINE = 2010,      // line longer than the buffer
    ERR_SOCK_CLOSED = 2011,    // connection closed while reading a line
    ERR_SOCK_RESOLVE = 2012,   // name could not be resolved
};

#define SYS_SOCKET_SET_SIZE 64
#define SYS_SOCKET_NONE (-1)  // no socket

/* ---- types ---- */

// An IPv4 socket address laid out as both socket interfaces have it (sockaddr_in): family, port and
// address in network order, padding.
typedef struct {
    uint16 family;
    uint16 port;
    uint32 host;
    uint8 padding[8];
} SYS_SocketAddress_t;
typedef struct SYS_Socket_s SYS_Socket_t, *SYS_Socket_p;

typedef void (*SYS_SocketConnect_t)(SYS_Socket_p socket);
typedef void (*SYS_SocketConnecting_t)(SYS_Socket_p socket);
typedef void (*SYS_SocketError_t)(SYS_Socket_p socket, const char *message);
typedef void (*SYS_SocketDisconnect_t)(SYS_Socket_p socket, int32 reason);  // reason is 0
typedef void (*SYS_SocketRead_t)(SYS_Socket_p socket, const char *data, int32 length);

typedef struct {
    int32 count;
    int sockets[SYS_SOCKET_SET_SIZE];
} SYS_SocketSet_t;

struct SYS_Socket_s {
    int socket;                   // connected, listening or accepted socket; SYS_SOCKET_NONE when none
    char *host;                   // host name given to SYS_SocketNew, or the peer's dotted address
    int32 port;                   // host order
    int32 connected;              // 1 after connect, listen set-up or accept; 0 after close
    int32 incoming;               // 1 for a record made by SYS_SocketAccept for a new connection
    SYS_SocketAddress_t address;  // IPv4, port in network order
    int32 listening;              // 1 once SYS_SocketListen set the socket up
    SYS_SocketSet_t master;       // a server's listening socket and its clients
    SYS_SocketSet_t work;         // the sockets found ready by the last wait
    int32 turn;                   // master-set slot of the client served last, so clients take turns
    SYS_SocketConnect_t connect;
    SYS_SocketConnecting_t connecting;
    SYS_SocketError_t error;
    SYS_SocketDisconnect_t disconnect;
    SYS_SocketRead_t read;        // kept for the caller; the layer never calls it
    SYS_Socket_p server;          // for an accepted client: the server record it came from
};

/* ---- start-up ---- */
int32 SYS_SocketInit(void);  // POSIX: ignores SIGPIPE (sends never raise it either); Windows: Winsock
void SYS_SocketDone(void);

/* ---- records and connections ---- */
char *SYS_SocketResolve(const char *host);  // dotted address, tracked string the caller releases
int32 SYS_SocketNew(SYS_Socket_p sock, const char *host, int32 port);
int32 SYS_SocketConnect(SYS_Socket_p sock);
int32 SYS_SocketListen(SYS_Socket_p sock);  // port 0 picks a free port and stores it in the record
int32 SYS_SocketAccept(SYS_Socket_p server, SYS_Socket_p *client);
int32 SYS_SocketClear(SYS_Socket_p client);
void SYS_SocketClose(SYS_Socket_p sock);
void SYS_SocketFree(SYS_Socket_p *client);  // releases a record made by SYS_SocketAccept
int32 SYS_SocketLastError(void);

/* ---- data ---- */
int32 SYS_SocketSend(SYS_Socket_p sock, const void *data, int32 length);
int32 SYS_SocketRead(SYS_Socket_p sock, void *buffer, int32 size);
int32 SYS_SocketFGets(SYS_Socket_p sock, char *buffer, int32 size);

/* ---- callbacks ---- */
void SYS_SocketSetConnectCB(SYS_Socket_p sock, SYS_SocketConnect_t routine);
void SYS_SocketSetConnectingCB(SYS_Socket_p sock, SYS_SocketConnecting_t routine);
void SYS_SocketSetErrorCB(SYS_Socket_p sock, SYS_SocketError_t routine);
void SYS_SocketSetDisconnectCB(SYS_Socket_p sock, SYS_SocketDisconnect_t routine);
void SYS_SocketSetReadCB(SYS_Socket_p sock, SYS_SocketRead_t routine);

#endif
