#pragma once
// A server that answers HTTP requests the way broken networks and servers do: a TLS handshake or
// other bytes on a plain port, a connection closed before the reply or reset in the middle of the
// body, a body shorter than announced, silence, a trickle of one byte at a time, an error status
// with a huge body, a redirect to another host. It works on raw sockets, below any HTTP library,
// and counts every request that reaches it, so a test can tell that a request was sent once.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace morvel::testbed {

enum class Fault {
    tlsHandshake,       // a TLS server hello, as on a port that speaks TLS, then silence
    garbage,            // a line that is not HTTP, then the connection closes
    closeBeforeReply,   // the request is read and the connection closed without a byte
    resetMidBody,       // status and headers, half the announced body, then a reset
    shorterBody,        // a body shorter than its Content-Length, then the connection closes
    silent,             // the request is read and never answered
    trickle,            // a whole reply, one byte per interval
    hugeError,          // status 500 with a body of many megabytes
    redirectElsewhere,  // a 307 to another host
    answer,             // a plain 200 reply with the configured body
    raw,                // the configured raw bytes as they stand, then the connection closes
};

class FaultServer : public QObject {
    Q_OBJECT
public:
    explicit FaultServer(QObject* parent = nullptr);
    ~FaultServer() override;

    // Listens on the ports of the address (0: any free port); false when any is taken.
    bool listen(const QHostAddress& address, const QList<quint16>& ports = {0});
    quint16 port(int index = 0) const;
    QHostAddress address() const { return host; }
    // "http://<address>:<port>" of the first port.
    QString baseUrl() const;

    void setFault(Fault f) { fault = f; }
    void setBody(const QByteArray& b) { body = b; }
    void setRawReply(const QByteArray& bytes) { rawReply = bytes; }
    void setTrickleInterval(std::chrono::milliseconds interval) { trickleInterval = interval; }
    void setHugeBytes(qsizetype bytes) { hugeBytes = bytes; }

    // Whole requests received (request line, headers and announced body), in order.
    int requestCount() const { return int(requests.size()); }
    QList<QByteArray> receivedRequests() const { return requests; }
    int connectionCount() const { return connections; }
    // Closes every connection still open (the silent and trickling ones).
    void dropConnections();

private:
    struct Client;
    void accept(QTcpServer* server);
    void take(Client& c);
    void answer(Client& c);

    QHostAddress host;
    std::vector<std::unique_ptr<QTcpServer>> servers;
    std::vector<std::unique_ptr<Client>> clients;
    Fault fault = Fault::answer;
    QByteArray body = "{}";
    QByteArray rawReply;
    std::chrono::milliseconds trickleInterval{20};
    qsizetype hugeBytes = 8 * 1024 * 1024;
    QList<QByteArray> requests;
    int connections = 0;
};

}  // namespace morvel::testbed
