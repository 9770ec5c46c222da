#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

/// A small HTTP/1.1 server on 127.0.0.1 that records each request and answers from a script.
class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; ///< path and query
        QMap<QByteArray, QByteArray> headers; ///< names in lower case
        QByteArray body;
    };
    struct Answer
    {
        enum Kind { Normal, Hang, Garbage, Endless };
        Kind kind = Normal;
        int status = 200;
        QByteArray body;
    };

    LoopbackServer();

    /** "http://127.0.0.1:<port>" */
    QString baseUrl() const;
    /** The answer to the next request for `path` (without query); requests without a queued
        answer get 200 with no body. */
    void enqueue(const QByteArray& path, Answer answer)
    {
        _answers[path].append(std::move(answer));
    }
    const QList<Request>& requests() const { return _requests; }
    /** Waits until `count` requests have come in. */
    bool waitForRequests(int count, int timeoutMs = 5000);
    /** Whether any client has connected at all. */
    bool anyConnection() const { return _connections > 0; }

private:
    void onConnection();
    void onData(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Answer& answer);

    QMap<QByteArray, QList<Answer>> _answers;
    QList<Request> _requests;
    QMap<QTcpSocket*, QByteArray> _pending;
    int _connections = 0;
    // Last, so that its sockets go before the maps they are listed in.
    QTcpServer _server;
};
