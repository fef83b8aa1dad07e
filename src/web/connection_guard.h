#pragma once

#include "web/connection_places.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace kelvora {

class PlainClientSocket;

// Limits on one HTTP connection, kept apart from the HTTP server, which has
// none of its own:
// - each request must arrive whole within `RequestMs` of the connection or
//   of the previous answer (so a slow or silent client is cut off), and at
//   most `MaxRequestBytes` may arrive for one request before it is answered
//   (so no request is buffered without end). An answer still being written
//   keeps the connection alive while the client reads it;
// - the next request is not read while an answer waits unsent (a plain
//   connection's client then waits in the kernel), and at most
//   `MaxQueuedBytes` may wait for a client on top of what it is being sent:
//   a client that leaves more unread (pipelined answers over TLS, live
//   updates, pongs) is dropped, while a streamed answer waits for it;
// - the connection closes once its answer is out when the request asks for
//   that (Connection: close, HTTP/1.0) or when the client has sent all it
//   will (a half-close), and not before.
// It holds the connection's place (ConnectionPlaces), free again when the
// socket goes, however the connection ended.
class ConnectionGuard final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int RequestMs = 10'000;
        qint64 MaxRequestBytes = 16 * 1024;
        qint64 MaxQueuedBytes = 1024 * 1024;
    };

    // Watches `socket` (a PlainClientSocket or a TlsClientSocket), whose
    // child it becomes; it must be made before anyone else reads the socket,
    // so that it sees every byte.
    ConnectionGuard(QTcpSocket& socket, const Limits& limits, ConnectionPlaces::Place place);

    // Follows the server's own reading: called once the server has the socket.
    void FollowServer();

    // The guard of `socket`, if it has one.
    static ConnectionGuard* Of(QTcpSocket* socket);

    // A request was read whole and answered (its answer written, or begun
    // when it streams): the count starts again, and the connection stays
    // open for another request when `connection`, the request's Connection
    // header, and its HTTP version allow (KeepsConnectionOpen).
    void Answered(QByteArrayView connection);
    // The answer goes on from `source` until it is destroyed.
    void StreamsFrom(QObject& source);
    // Someone else (the WebSocket hub) keeps the connection from now on;
    // only the place and the limit on what waits unsent stay.
    void Release();

private:
    // The server took `count` bytes more of a request; past the limit it is cut off.
    void BytesTaken(qint64 count);
    void CutOff();
    void NoteRequestLine();
    void TimedOut();
    // Reads on, holds back or closes, as the answers and the client stand.
    void Settle();
    qint64 MayWrite(qint64 length);
    bool AnswerWaiting() const;
    // Bytes read from the client that the server has not taken.
    qint64 Buffered() const;

    QTcpSocket& m_socket;
    PlainClientSocket* m_plain = nullptr;
    Limits m_limits;
    ConnectionPlaces::Place m_place;
    QTimer m_deadline;
    qint64 m_received = 0;
    // The request's first line, as far as it has come.
    QByteArray m_requestLine;
    // Unread when the server began its turn, and whether it answered in it.
    qint64 m_bufferedBeforeServer = 0;
    bool m_answeredThisTurn = false;
    bool m_requestLineWhole = false;
    int m_streams = 0;
    bool m_closeAfterAnswer = false;
    bool m_released = false;
    bool m_dropped = false;
};

} // namespace kelvora
