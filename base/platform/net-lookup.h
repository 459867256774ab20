/*
 * net-lookup.h: the host lookup of the socket layer, written once over getaddrinfo, which BSD sockets and
 * Winsock offer alike. Each platform file (posix/net.cpp, win32/net.cpp) includes it after its own system
 * headers, which declare getaddrinfo, struct addrinfo and the resolver's codes; the rest of the platform
 * file is what differs between the systems.
 * Depends on: net-os.h (the declaration it implements), the platform's resolver headers.
 */
#ifndef VELTROM_BASE_NET_LOOKUP_H
#define VELTROM_BASE_NET_LOOKUP_H

#include <cstring>

#include "base/platform/net-os.h"

// The resolver's codes for a name that does not exist or has no address, told apart from its failures.
static inline bool netLookupUnknownHost(int code) { return code == EAI_NONAME || code == EAI_NODATA; }

int netOsLookup(const char *host, uint32 *address, bool *notFound) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    int result = getaddrinfo(host, nullptr, &hints, &found);
    *notFound = netLookupUnknownHost(result);
    if (result != 0) return result;
    *address = ((struct sockaddr_in *)found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 0;
}

#endif
