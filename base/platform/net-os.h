/*
 * net-os.h: the system's TCP sockets behind the socket layer, one source file per platform
 * (posix/net.cpp: BSD sockets; win32/net.cpp: Winsock). Handles are plain ints on both; every call that a
 * signal may interrupt is retried inside.
 * Depends on: netzwerk.h (the address record).
 */
#ifndef VELTROM_BASE_NET_OS_H
#define VELTROM_BASE_NET_OS_H

#include "base/netzwerk.h"

void netOsStart(void);                  // POSIX: SIGPIPE ignored; Windows: Winsock 1.1 started
void netOsStop(void);
int netOsError(void);                   // the system's code of the last failure
const char *netOsErrorText(int code);   // its words

// Looks host up as an IPv4 address (network order): 0, or the lookup's code; notFound tells an unknown
// host from another failure. Written once over getaddrinfo (net-lookup.h), which both systems offer.
int netOsLookup(const char *host, uint32 *address, bool *notFound);

int netOsSocket(void);                  // a TCP socket, not inherited by child processes; -1 on failure
void netOsClose(int handle, bool shutdownFirst);
int netOsConnect(int handle, const SYS_SocketAddress_t *address);  // 0 or -1
int netOsBind(int handle, const SYS_SocketAddress_t *address);     // with address reuse; 0 or -1
int netOsListen(int handle, int backlog);
int netOsLocalAddress(int handle, SYS_SocketAddress_t *address);
int netOsPeerAddress(int handle, SYS_SocketAddress_t *address);
int netOsAccept(int handle);            // -1 on failure

// Waits until one of the handles is readable: state[i] becomes 1 (ready), -1 (not a socket any more) or
// 0. 0, or -1 on failure.
int netOsWait(const int *handles, int32 count, int8 *state);

long netOsSend(int handle, const void *data, long length);  // never raises SIGPIPE; -1 on failure
long netOsRecv(int handle, void *buffer, long size);        // 0 at the end of the stream, -1 on failure

#endif
