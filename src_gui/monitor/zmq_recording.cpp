// Recording: the file recording and the live log share one recording of the executor.
#include "zmq_communication_manager.h"

#include <QMutexLocker>

using namespace sapla::Monitor;

// Two marks, one for the file and one for the live log, share a single executor recording, and
// _record_mutex guards them together with the reference time. A start sets its mark and asks for
// the recording; if one already runs, the caller gets the stored reference time and nothing is
// sent. A stop clears its mark and sends "stop" once both marks are clear, so ending the live log
// leaves a file recording running.
sapla::Expected<ZMQCommunicationManager::RecordingInfo> ZMQCommunicationManager::startLoggingFile()
{
    {
        // This scope must close before startRecording() locks the same non-recursive mutex, or the
        // thread would deadlock.
        QMutexLocker lock(&_record_mutex);
        _logging_file = true;
    }
    return startRecording();
}

sapla::Expected<ZMQCommunicationManager::RecordingInfo> ZMQCommunicationManager::startLoggingLive()
{
    {
        QMutexLocker lock(&_record_mutex);
        _logging_live = true;
    }
    return startRecording();
}

sapla::Valid ZMQCommunicationManager::stopLoggingFile()
{
    {
        QMutexLocker lock(&_record_mutex);
        _logging_file = false;
    }
    return stopRecording();
}

sapla::Valid ZMQCommunicationManager::stopLoggingLive()
{
    {
        QMutexLocker lock(&_record_mutex);
        _logging_live = false;
    }
    return stopRecording();
}

// The lock is held across the round trip, so a second start waits and then joins the first one's
// recording. The order is _record_mutex, then _request_mutex inside sendRequest().
sapla::Expected<ZMQCommunicationManager::RecordingInfo> ZMQCommunicationManager::startRecording()
{
    QMutexLocker lock(&_record_mutex);
    if (_recording)
        return RecordingInfo { getTreeXML(), _record_ref_time };
    if (!connectedForRequests())
        return sapla::Unexpected("The server is not connected.");
    if (_server_protocol < 2)
        return sapla::Unexpected("This server doesn't support recording.");
    auto reply = exchange(TOGGLE_RECORDING, std::string_view("start"), false);
    if (!reply) {
        _recording = false;
        return sapla::Unexpected(reply.error());
    }
    // The reference time goes into log headers and is added to every timestamp: take only a
    // plain count of microseconds.
    if (reply->count < 2) {
        _recording = false;
        return sapla::Unexpected("The server sent no reference time.");
    }
    const std::string_view text = reply->view(1);
    if (auto valid = CheckReferenceTime(text); !valid) {
        _recording = false;
        return sapla::Unexpected(valid.error());
    }
    _record_ref_time = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    _recording = true;
    return RecordingInfo { getTreeXML(), _record_ref_time };
}

sapla::Valid ZMQCommunicationManager::stopRecording()
{
    QMutexLocker lock(&_record_mutex);
    if (_logging_file || _logging_live || !connectedForRequests() || _server_protocol < 2)
        return {};
    // Cleared before the request, so even after a failed stop the next start sends "start" and
    // takes a fresh reference time.
    _recording = false;
    auto reply = exchange(TOGGLE_RECORDING, std::string_view("stop"), false);
    if (!reply)
        return sapla::Unexpected(reply.error());
    return {};
}

void ZMQCommunicationManager::clearRecording()
{
    QMutexLocker lock(&_record_mutex);
    _recording = false;
    _logging_file = false;
    _logging_live = false;
    _record_ref_time.clear();
}
