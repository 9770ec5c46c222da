/*
 * Accepts local connections, collects the bytes of each socket until a request is complete,
 * records it and replies with the next queued answer for its path. It runs on signals in the
 * thread that owns it, so a test must keep the event loop turning for anything to be served. An
 * answer can also misbehave: stay silent, send garbage or never end.
 */
#include "loopback_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

LoopbackServer::LoopbackServer()
{
    // No port is given, so the system picks a free one, which baseUrl() reads back.
    _server.listen(QHostAddress::LocalHost);
    connect(&_server, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
}

QString LoopbackServer::baseUrl() const
{
    return QString("http://127.0.0.1:%1").arg(_server.serverPort());
}

bool LoopbackServer::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor() processes events while it waits, which is what lets onConnection() and onData()
    // run.
    return QTest::qWaitFor([&] { return _requests.size() >= count; }, timeoutMs);
}

void LoopbackServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { _pending.remove(socket); });
    }
}

void LoopbackServer::onData(QTcpSocket* socket)
{
    // A request may arrive in pieces. Until the header's blank line and the full body are there,
    // the bytes stay here for the next call.
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // "GET /a?x=1 HTTP/1.1" gives the method "GET" and the target "/a?x=1"; trimming removes the
    // "\r" left by the split.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower()]
                = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    _requests.append(request);
    // Answers are looked up without the query, so "/a?x=1" uses those queued for "/a".
    QList<Answer>& queued = _answers[request.target.split('?').value(0)];
    answer(socket, queued.isEmpty() ? Answer {} : queued.takeFirst());
}

void LoopbackServer::answer(QTcpSocket* socket, const Answer& answer)
{
    switch (answer.kind) {
    case Answer::Hang:
        return;
    case Answer::Garbage:
        socket->write("\x01\x02 this is no HTTP \xff\xfe\r\n\r\n");
        socket->disconnectFromHost();
        return;
    case Answer::Endless: {
        // Claims a huge body and keeps sending until the client gives up.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\n");
        const QByteArray chunk(64 * 1024, 'x');
        socket->write(chunk);
        // Refills only when less than one chunk is waiting, which keeps the send buffer small
        // however slowly the client reads.
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
            if (socket->bytesToWrite() < chunk.size())
                socket->write(chunk);
        });
        return;
    }
    case Answer::Normal:
        break;
    }
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
    reply += "Content-Type: text/plain\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    reply += answer.body;
    socket->write(reply);
    // Closes only after the written reply has gone out.
    socket->disconnectFromHost();
}
