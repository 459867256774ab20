// Socket layer over loopback: name resolution, a TCP client and the waiting server talking (connect,
// accept, send, read, line reads with a full buffer and a closed peer, close with the disconnect
// callback), clients taking turns, sends to a vanished peer, and the failure codes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sys/socket.h>

#include "base/sys.h"
#include "testutil.h"

using testutil::Args;

namespace {

// Set once in SetUp before the framework starts and read by logText from every test that checks
// log lines.
std::string logPath;

// The framework runs for the whole program, logging into a file of its own.
class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *base = getenv("VELTROM_BINARY_DIR");
        // The process id in the name keeps test programs running at the same time from sharing a
        // log. Without the environment variable the file goes to /tmp.
        logPath = std::string(base ? base : "/tmp") + "/net-" + std::to_string(getpid()) + ".log";
        // The argument list lives on the heap until after SYS_BaseDone in TearDown, so the argv
        // pointers handed to SYS_BaseInit stay valid for the whole run.
        args_ = new Args({"test_net", "-v", "-debug-log", logPath});
        SYS_BaseInit(nullptr, args_->count(), args_->argv(), nullptr);
    }
    void TearDown() override {
        SYS_BaseDone();
        remove(logPath.c_str());
        delete args_;
    }

private:
    Args *args_ = nullptr;
};

// Registration has to happen before the tests run, hence a namespace-level variable whose
// initialiser makes the call. GoogleTest takes ownership of the environment and deletes it, so
// nothing here may free it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

// Reads the whole file afresh on each call. The log grows over all tests of the process, so a
// search can also match a line written by an earlier test; ports and descriptors in the searched
// text make a match more specific.
std::string logText() { return testutil::readFile(logPath); }

// Callback counters.
int connectingCalls, connectCalls, disconnectCalls, lastDisconnectReason;
std::string lastErrorMessage;
void onConnecting(SYS_Socket_p) { connectingCalls++; }
void onConnect(SYS_Socket_p) { connectCalls++; }
void onDisconnect(SYS_Socket_p, int32 reason) {
    disconnectCalls++;
    lastDisconnectReason = reason;
}
// The text is copied into a string, so the later check does not depend on how long the caller's
// message lives.
void onError(SYS_Socket_p, const char *message) { lastErrorMessage = message; }
// Does nothing on purpose: the test only compares its address with the stored callback.
void onRead(SYS_Socket_p, const char *, int32) {}

void resetCounters() {
    connectingCalls = connectCalls = disconnectCalls = 0;
    // Minus one marks "no disconnect seen", because 0 is the reason expected after an ordinary
    // close and could not be told from a callback that never ran.
    lastDisconnectReason = -1;
    lastErrorMessage.clear();
}

// A server listening on a free loopback port.
void startServer(SYS_Socket_t *server) {
    // Port 0 lets the system choose a free port, and the number is known only after listening,
    // which is why the port is checked last. A failing ASSERT here leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(SYS_SocketNew(server, "127.0.0.1", 0), 0);
    ASSERT_EQ(SYS_SocketListen(server), 0);
    ASSERT_GT(server->port, 0);
}

// Works in a single thread because the kernel completes the TCP handshake for a listening socket
// by itself; the server may accept later.
void connectClient(SYS_Socket_t *client, int32 port) {
    ASSERT_EQ(SYS_SocketNew(client, "127.0.0.1", port), 0);
    ASSERT_EQ(SYS_SocketConnect(client), 0);
}

// Asks the system for the port it gave this end of the connection, converted from network byte
// order. For a client this is the port the server sees as its peer's.
int32 localPort(int handle) {
    struct sockaddr_in address;
    socklen_t length = sizeof(address);
    getsockname(handle, (struct sockaddr *)&address, &length);
    return ntohs(address.sin_port);
}

// A port nobody listens on: one the system just handed out and that was closed again.
int32 freePort() {
    SYS_Socket_t probe;
    startServer(&probe);
    int32 port = probe.port;
    SYS_SocketClose(&probe);
    return port;
}

}  // namespace

TEST(Socket, ResolvesNamesToDottedAddresses) {
    struct Case {
        const char *host;
        const char *dotted;
        int32 code;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 0},
        {"10.200.3.255", "10.200.3.255", 0},  // bytes above 127, and in their order
        {"localhost", "127.0.0.1", 0},
        {"no-such-host.invalid", nullptr, ERR_SOCK_RESOLVE},
        {nullptr, nullptr, ERR_INVALID_ARG},
    };
    // The error word is compared for successful names too, so a lookup that works must leave it at
    // 0. A returned address belongs to the caller and is released with SYS_MemFree.
    for (const Case &c : cases) {
        char *dotted = SYS_SocketResolve(c.host);
        EXPECT_EQ(errGetLastError(), c.code) << (c.host ? c.host : "null");
        if (c.dotted == nullptr) {
            EXPECT_EQ(dotted, nullptr);
            continue;
        }
        ASSERT_NE(dotted, nullptr);
        EXPECT_STREQ(dotted, c.dotted);
        SYS_MemFree(&dotted);
    }
    EXPECT_NE(logText().find("] resolve 'localhost' to '127.0.0.1'\n"), std::string::npos);
}

TEST(Socket, ClientAndServerTalkOverLoopback) {
    resetCounters();
    int32 blocksBefore = SYS_MemCount();
    SYS_Socket_t server, client;
    startServer(&server);
    EXPECT_EQ(server.listening, 1);
    EXPECT_EQ(server.connected, 1);
    // The listening socket itself counts as one member of the watched set. Accepting the client
    // raises the count to 2, and closing that connection brings it back to 1.
    EXPECT_EQ(server.master.count, 1);

    ASSERT_EQ(SYS_SocketNew(&client, "localhost", server.port), 0);
    SYS_SocketSetConnectingCB(&client, onConnecting);
    SYS_SocketSetConnectCB(&client, onConnect);
    SYS_SocketSetDisconnectCB(&client, onDisconnect);
    SYS_SocketSetReadCB(&client, onRead);
    EXPECT_EQ(client.read, onRead);
    ASSERT_EQ(SYS_SocketConnect(&client), 0);
    EXPECT_EQ(client.connected, 1);
    EXPECT_EQ(connectingCalls, 1);
    EXPECT_EQ(connectCalls, 1);
    EXPECT_EQ(SYS_SocketLastError(), 0);

    // The new connection.
    SYS_Socket_p incoming = nullptr;
    // Accept has two outcomes, told apart by the incoming flag: 1 for a new connection, as here,
    // and 0 for an existing connection with something to read, as in the later calls. Either way
    // the caller gets a record it must free.
    ASSERT_EQ(SYS_SocketAccept(&server, &incoming), 0);
    ASSERT_NE(incoming, nullptr);
    EXPECT_EQ(incoming->incoming, 1);
    EXPECT_EQ(incoming->connected, 1);
    EXPECT_EQ(incoming->server, &server);
    EXPECT_STREQ(incoming->host, "127.0.0.1");
    EXPECT_EQ(incoming->port, localPort(client.socket));
    EXPECT_EQ(server.master.count, 2);
    std::string accepted = "] incoming connection from 127.0.0.1:" + std::to_string(incoming->port) + " (" +
                           std::to_string(incoming->socket) + ")\n";
    EXPECT_NE(logText().find(accepted), std::string::npos);

    // Data from the client: the server hands out a record for the ready socket.
    const char lines[] = "hello\nabcdefghij\n";
    // Both lines go out in one send, so the line reader must stop at the first newline and keep
    // the rest for the next call.
    ASSERT_EQ(SYS_SocketSend(&client, lines, (int32)strlen(lines)), 0);
    SYS_Socket_p ready = nullptr;
    ASSERT_EQ(SYS_SocketAccept(&server, &ready), 0);
    EXPECT_EQ(ready->incoming, 0);
    EXPECT_EQ(ready->socket, incoming->socket);
    EXPECT_EQ(ready->connected, 1);
    char buffer[64];
    EXPECT_EQ(SYS_SocketFGets(ready, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "hello\n");
    // A size of 5 leaves room for four characters and the terminator: "abcd" is delivered along
    // with the error, and the next call continues with "efghij\n", so no byte is lost.
    EXPECT_EQ(SYS_SocketFGets(ready, buffer, 5), -1);  // buffer full before the line ends
    EXPECT_EQ(errGetLastError(), ERR_SOCK_LINE);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(SYS_SocketFGets(ready, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "efghij\n");

    // An answer from the server, read raw.
    ASSERT_EQ(SYS_SocketSend(ready, "pong", 4), 0);
    std::string answer;
    // TCP keeps no message boundaries, so the four bytes may arrive in pieces and are collected
    // until complete. The assertion on got ends the test on a closed or failed connection instead
    // of looping forever.
    while (answer.size() < 4) {
        int32 got = SYS_SocketRead(&client, buffer, sizeof(buffer));
        ASSERT_GT(got, 0);
        answer.append(buffer, got);
    }
    EXPECT_EQ(answer, "pong");

    // The client leaves in the middle of a line.
    ASSERT_EQ(SYS_SocketSend(&client, "partial", 7), 0);
    SYS_SocketClose(&client);
    EXPECT_EQ(disconnectCalls, 1);
    EXPECT_EQ(lastDisconnectReason, 0);
    EXPECT_EQ(client.connected, 0);
    EXPECT_EQ(client.host, nullptr);
    EXPECT_EQ(client.socket, SYS_SOCKET_NONE);
    SYS_Socket_p closing = nullptr;
    // A peer that has closed also makes its socket readable, so the connection is handed out here
    // like one with data.
    ASSERT_EQ(SYS_SocketAccept(&server, &closing), 0);
    EXPECT_EQ(closing->socket, incoming->socket);
    EXPECT_EQ(SYS_SocketFGets(closing, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(errGetLastError(), ERR_SOCK_CLOSED);
    EXPECT_STREQ(buffer, "partial");
    EXPECT_EQ(SYS_SocketRead(closing, buffer, sizeof(buffer)), 0);

    // The records incoming, ready and closing carry the same descriptor, so the connection is
    // closed through one of them and all three are then freed separately.
    SYS_SocketClose(closing);
    EXPECT_EQ(server.master.count, 1);
    SYS_SocketFree(&closing);
    SYS_SocketFree(&ready);
    SYS_SocketFree(&incoming);
    EXPECT_EQ(incoming, nullptr);
    SYS_SocketClose(&server);
    EXPECT_EQ(server.connected, 0);
    EXPECT_EQ(SYS_MemCount(), blocksBefore);
    // The port is read after the close, so this check relies on the close leaving that field in
    // place.
    EXPECT_NE(logText().find("] close: 127.0.0.1:" + std::to_string(server.port) + "\n"), std::string::npos);
}

TEST(Socket, ReadyClientsTakeTurns) {
    SYS_Socket_t server, a, b;
    startServer(&server);
    connectClient(&a, server.port);
    connectClient(&b, server.port);
    SYS_Socket_p accepted[2];
    for (SYS_Socket_p &record : accepted) {
        ASSERT_EQ(SYS_SocketAccept(&server, &record), 0);
        EXPECT_EQ(record->incoming, 1);
    }
    EXPECT_EQ(server.master.count, 3);

    // a has two lines waiting, b one: a stays ready after its first line, yet b is served next.
    ASSERT_EQ(SYS_SocketSend(&a, "a1\na2\n", 6), 0);
    ASSERT_EQ(SYS_SocketSend(&b, "b1\n", 3), 0);
    std::vector<std::string> served;
    std::vector<int> sockets;
    // Each turn takes one line and frees its record, so "a2" must still be waiting, and still make
    // its socket ready, after the record that read "a1" is gone.
    for (int i = 0; i < 3; i++) {
        SYS_Socket_p ready = nullptr;
        ASSERT_EQ(SYS_SocketAccept(&server, &ready), 0);
        char line[16];
        ASSERT_EQ(SYS_SocketFGets(ready, line, sizeof(line)), 0);
        served.push_back(line);
        sockets.push_back(ready->socket);
        SYS_SocketFree(&ready);
    }
    EXPECT_NE(sockets[0], sockets[1]);
    // Which client comes first is left open: a1, b1, a2 and b1, a1, a2 both pass. Only a1, a2, b1
    // would break the turn-taking check above, and a1 must come before a2.
    std::multiset<std::string> lines(served.begin(), served.end());
    EXPECT_EQ(lines, (std::multiset<std::string>{"a1\n", "a2\n", "b1\n"}));
    EXPECT_EQ(std::find(served.begin(), served.end(), "a1\n") < std::find(served.begin(), served.end(), "a2\n"),
              true);

    // A client taken out of the set is no longer watched.
    EXPECT_EQ(SYS_SocketClear(accepted[1]), 0);
    EXPECT_EQ(server.master.count, 2);
    for (SYS_Socket_p &record : accepted) {
        SYS_SocketClose(record);
        SYS_SocketFree(&record);
    }
    EXPECT_EQ(server.master.count, 1);
    SYS_SocketClose(&a);
    SYS_SocketClose(&b);
    SYS_SocketClose(&server);
}

TEST(Socket, SendToAVanishedPeerFailsWithoutSignal) {
    SYS_Socket_t server, client;
    startServer(&server);
    connectClient(&client, server.port);
    SYS_Socket_p peer = nullptr;
    ASSERT_EQ(SYS_SocketAccept(&server, &peer), 0);
    SYS_SocketClose(&client);

    // Even with the default SIGPIPE action (which would end the process) a send only reports the failure.
    auto previous = signal(SIGPIPE, SIG_DFL);
    int32 result = 0;
    char block[1024] = {0};
    // The first sends can succeed, since the kernel accepts the data before the peer's reset comes
    // back. Up to 200 tries with 5 ms pauses give the failure about a second to appear.
    for (int i = 0; i < 200 && result == 0; i++) {
        result = SYS_SocketSend(peer, block, sizeof(block));
        if (result == 0) SYS_Sleep(5);
    }
    signal(SIGPIPE, previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errGetLastError(), ERR_SOCK_SEND);
    EXPECT_NE(logText().find("127.0.0.1 : sending error : "), std::string::npos);
    SYS_SocketClose(peer);
    SYS_SocketFree(&peer);
    SYS_SocketClose(&server);
}

TEST(Socket, FailureCodes) {
    resetCounters();
    int32 blocksBefore = SYS_MemCount();

    SYS_Socket_t unknown;
    // The name is looked up when the socket is created, so an unknown host fails here, with a code
    // different from the ERR_SOCK_RESOLVE that SYS_SocketResolve reports. No host string is kept,
    // so there is nothing to close.
    EXPECT_EQ(SYS_SocketNew(&unknown, "no-such-host.invalid", 80), -1);
    EXPECT_EQ(errGetLastError(), ERR_SOCK_NO_HOST);
    EXPECT_EQ(unknown.host, nullptr);

    // Refused: nothing listens on the port.
    SYS_Socket_t refused;
    ASSERT_EQ(SYS_SocketNew(&refused, "127.0.0.1", freePort()), 0);
    SYS_SocketSetErrorCB(&refused, onError);
    EXPECT_EQ(SYS_SocketConnect(&refused), -1);
    EXPECT_EQ(errGetLastError(), ERR_SOCK_CONNECT);
    // The system's own error number stays available beside the framework's code, and the error
    // callback receives its text behind a "connect error: " prefix.
    EXPECT_EQ(SYS_SocketLastError(), ECONNREFUSED);
    EXPECT_EQ(lastErrorMessage, std::string("connect error: ") + strerror(ECONNREFUSED));
    EXPECT_EQ(refused.connected, 0);
    EXPECT_EQ(refused.socket, SYS_SOCKET_NONE);
    EXPECT_NE(logText().find("] " + std::string(strerror(ECONNREFUSED)) + " (" + std::to_string(ECONNREFUSED) + ")\n"),
              std::string::npos);
    EXPECT_EQ(SYS_SocketSend(&refused, "x", 1), -1);  // not connected
    EXPECT_EQ(errGetLastError(), ERR_SOCK_SEND);
    // Closed even though the connect failed, because the socket was created successfully; the
    // block count at the end covers this one too.
    SYS_SocketClose(&refused);

    // Port already bound by another server.
    SYS_Socket_t first, second;
    startServer(&first);
    // Creating a second socket on a taken port succeeds, as the address is claimed only when
    // listening starts.
    ASSERT_EQ(SYS_SocketNew(&second, "127.0.0.1", first.port), 0);
    EXPECT_EQ(SYS_SocketListen(&second), -1);
    EXPECT_EQ(errGetLastError(), ERR_SOCK_BIND);
    EXPECT_EQ(second.listening, 0);
    EXPECT_NE(logText().find("] unable to bind to socket (" + std::string(strerror(EADDRINUSE)) + ")...\n"),
              std::string::npos);
    SYS_SocketClose(&second);
    SYS_SocketClose(&first);
    EXPECT_EQ(SYS_MemCount(), blocksBefore);
}

TEST(Socket, InvalidArguments) {
    SYS_Socket_t sock;
    char buffer[8];
    // Never connected or set listening, so the accept and clear checks below meet a socket in the
    // wrong state. Port 1 is not contacted.
    ASSERT_EQ(SYS_SocketNew(&sock, "127.0.0.1", 1), 0);
    SYS_Socket_p none = nullptr;
    // One bad argument per row. 70000 lies above 65535, the largest TCP port, and a length or size
    // of 0 counts as an error, not as an empty transfer.
    struct Check {
        const char *what;
        std::function<int32()> call;
    } checks[] = {
        {"new: null host", [&] { return SYS_SocketNew(&sock, nullptr, 1); }},
        {"new: port out of range", [&] { return SYS_SocketNew(&sock, "127.0.0.1", 70000); }},
        {"connect: null", [] { return SYS_SocketConnect(nullptr); }},
        {"listen: null", [] { return SYS_SocketListen(nullptr); }},
        {"accept: not listening", [&] { return SYS_SocketAccept(&sock, &none); }},
        {"clear: not connected", [&] { return SYS_SocketClear(&sock); }},
        {"send: null data", [&] { return SYS_SocketSend(&sock, nullptr, 1); }},
        {"send: length 0", [&] { return SYS_SocketSend(&sock, "x", 0); }},
        {"read: size 0", [&] { return SYS_SocketRead(&sock, buffer, 0); }},
        {"fgets: null buffer", [&] { return SYS_SocketFGets(&sock, nullptr, 8); }},
    };
    for (const Check &c : checks) {
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG) << c.what;
    }
    // A null callback is refused, so passing null is not a way to take a callback out again.
    SYS_SocketSetConnectCB(&sock, nullptr);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    SYS_SocketSetErrorCB(nullptr, onError);
    EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    SYS_SocketClose(&sock);
}
