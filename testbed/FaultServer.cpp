/*
 * Serves HTTP on one or more ports and answers every complete request according to the current
 * fault mode, from a proper JSON reply to broken, slow, silent or non-HTTP answers. listen opens
 * all ports. accept wraps each connection in a Client that buffers its input. take cuts that
 * buffer into requests, records each in requests, and calls answer. dropConnections stops the
 * trickles and aborts every socket; the destructor calls it.
 */
#include "FaultServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>

namespace morvel::testbed {

struct FaultServer::Client {
    QPointer<QTcpSocket> socket;
    QByteArray received;
    // Filled by answer in trickle mode; the timer's handler sends one byte from its front on each
    // tick.
    QByteArray pending;  // what a trickle still has to send
    QTimer trickle;
};

namespace {

// The length a request's headers announce for its body; 0 without one.
qsizetype announcedLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        // Skips the 15 characters of "content-length:"; a value that is not a number parses as 0.
        if (l.toLower().startsWith("content-length:")) return l.mid(15).trimmed().toLongLong();
    }
    return 0;
}

// A negative `announced` makes Content-Length the body's real size; any other value is sent as
// given, so a reply can promise more bytes than it carries.
QByteArray reply(const QByteArray& statusLine, const QByteArray& body, qsizetype announced = -1) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(announced < 0 ? body.size() : announced) + "\r\n\r\n" + body;
}

// A TLS record that opens a server hello: what a TLS port answers first.
QByteArray tlsServerHello() {
    QByteArray hello("\x16\x03\x03\x00\x4a\x02\x00\x00\x46\x03\x03", 11);
    hello += QByteArray(32, '\x5a');  // server random
    hello += QByteArray("\x20", 1) + QByteArray(32, '\x11') + QByteArray("\x13\x01\x00", 3);
    return hello;
}

void resetConnection(QTcpSocket* socket) {
    // A linger of zero makes the close a reset, not an orderly end.
    linger option{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    socket->abort();
}

}  // namespace

FaultServer::FaultServer(QObject* parent) : QObject(parent) {}

FaultServer::~FaultServer() { dropConnections(); }

bool FaultServer::listen(const QHostAddress& address, const QList<quint16>& ports) {
    host = address;
    for (quint16 p : ports) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(address, p)) {
            // One failed port drops every listener made so far, including those from earlier
            // calls, so a partial set never stays open.
            servers.clear();
            return false;
        }
        QTcpServer* s = server.get();
        connect(s, &QTcpServer::newConnection, this, [this, s] { accept(s); });
        servers.push_back(std::move(server));
    }
    return true;
}

quint16 FaultServer::port(int index) const {
    // An index at or past the number of listeners gives 0.
    return index < int(servers.size()) ? servers[size_t(index)]->serverPort() : 0;
}

QString FaultServer::baseUrl() const { return QStringLiteral("http://%1:%2").arg(host.toString()).arg(port()); }

void FaultServer::dropConnections() {
    for (auto& c : clients) {
        c->trickle.stop();
        if (c->socket) c->socket->abort();
    }
}

void FaultServer::accept(QTcpServer* server) {
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        ++connections;
        auto client = std::make_unique<Client>();
        client->socket = socket;
        socket->setParent(this);
        Client* c = client.get();
        // Captures the raw Client; the unique_ptr in clients keeps it at the same address.
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { take(*c); });
        clients.push_back(std::move(client));
    }
}

void FaultServer::take(Client& c) {
    if (!c.socket) return;
    c.received += c.socket->readAll();
    // Loops so that several requests arriving in one read are each recorded and answered.
    for (;;) {
        const qsizetype headEnd = c.received.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        // The end of the head plus the 4 bytes of the blank line plus the announced body; a head
        // with Content-Length 10 ending at 50 needs 64 bytes.
        const qsizetype whole = headEnd + 4 + announcedLength(c.received.left(headEnd));
        if (c.received.size() < whole) return;
        requests.append(c.received.left(whole));
        c.received.remove(0, whole);
        answer(c);
        // A fault that aborted the socket clears the QPointer, so parsing stops there.
        if (!c.socket) return;
    }
}

void FaultServer::answer(Client& c) {
    QTcpSocket* socket = c.socket;
    switch (fault) {
    case Fault::tlsHandshake:
        socket->write(tlsServerHello());
        break;
    case Fault::garbage:
        socket->write("SSH-2.0-Something\r\n\x01\x02\x03\r\n");
        socket->disconnectFromHost();
        break;
    case Fault::closeBeforeReply:
        socket->disconnectFromHost();
        break;
    case Fault::resetMidBody: {
        // Announces 2000 bytes but sends only 1000: a 10-byte body is repeated 201 times to 2010
        // bytes and cut to 1000. Twenty milliseconds later the connection is reset.
        socket->write(reply("200 OK", body.repeated(1 + 2000 / std::max<qsizetype>(1, body.size())).left(1000), 2000));
        socket->flush();
        QTimer::singleShot(20, socket, [socket] { resetConnection(socket); });
        break;
    }
    case Fault::shorterBody:
        // Promises 100 bytes more than it sends, then closes.
        socket->write(reply("200 OK", body, body.size() + 100));
        socket->disconnectFromHost();
        break;
    case Fault::silent:
        break;
    case Fault::trickle:
        c.pending = reply("200 OK", body);
        c.trickle.setInterval(trickleInterval);
        // The lambda runs on the socket's context, so the connection ends when the socket is
        // destroyed.
        connect(&c.trickle, &QTimer::timeout, socket, [&c] {
            if (!c.socket || c.pending.isEmpty()) {
                c.trickle.stop();
                return;
            }
            c.socket->write(c.pending.left(1));
            c.pending.remove(0, 1);
        });
        c.trickle.start();
        break;
    case Fault::hugeError:
        socket->write(reply("500 Internal Server Error", QByteArray(hugeBytes, 'E')));
        socket->disconnectFromHost();
        break;
    case Fault::redirectElsewhere:
        socket->write("HTTP/1.1 307 Temporary Redirect\r\nLocation: http://192.0.2.1:9/elsewhere\r\n"
                      "Content-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        break;
    case Fault::answer:
        socket->write(reply("200 OK", body));
        socket->disconnectFromHost();
        break;
    case Fault::raw:
        socket->write(rawReply);
        socket->disconnectFromHost();
        break;
    }
}

}  // namespace morvel::testbed
