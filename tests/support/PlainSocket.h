#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Clients on plain sockets, for tests that must see what Qt's own sockets
// hide: how a connection ended, and a receive buffer set before connecting.
namespace PlainSocket {

// A blocking socket connected to 127.0.0.1:port, read only when the test
// chooses, never closed by itself; -1 when it cannot connect. A small
// receive buffer makes it a peer on a slow link: the server's system then
// holds what the test has not read. From another address of 127.0.0.0/8
// (as "127.0.0.2") it is another host to the server.
inline int Connect(quint16 port, int receiveBuffer = 0, const char *from = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1
            || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what waits without waiting; true once the other side has ended the
// connection, and then orderly tells whether it ended in order (not with a
// reset).
inline bool ReadWhatWaits(int fd, QByteArray &received, bool *orderly)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        *orderly = n == 0;
        return true;
    }
}

} // namespace PlainSocket
