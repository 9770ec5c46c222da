/*
 * Talks to configured servers through asynchronous requests: it fetches an update document and a
 * country name, and posts a usage record and the crash log. serviceUrl() turns a setting into an
 * address, and an empty result ends the job before a request is made. Fetches go through get() and
 * reports through post(), which both set a timeout and cap the reply; a lambda on the finished
 * signal then handles the result, schedules the reply's deletion and emits requestFinished(). The
 * country from the lookup is kept in _country for the usage record, so start() delays the reports.
 */
#include "utils/online_services.h"

#include "data_prompts.h"
#include "utils/crash_log.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

// Caps the answer to a post, whose content is not read. Going over it aborts the request, which
// then counts as failed.
constexpr qint64 MaxPostReply = 64 * 1024;
// Compared with ">" on whole seconds, so a new id is due from 86400 seconds on, a full day.
constexpr qint64 SecondsPerDay = 86399;

QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The version element's text, when the document is well formed and has the expected shape.
std::optional<QString> latestVersion(const QByteArray& document)
{
    // The first Version element directly under the root counts; later ones and other elements are
    // skipped with their content.
    QXmlStreamReader xml(document);
    std::optional<QString> version;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("Sapla2Updates")) {
        while (xml.readNextStartElement()) {
            if (!version && xml.name() == QLatin1String("Version"))
                version = xml.readElementText(QXmlStreamReader::SkipChildElements);
            else
                xml.skipCurrentElement();
        }
    }
    // Reads on to the end, because an error after the version, such as a document cut off halfway,
    // must also reject it.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return version;
}

// Only letters and spaces of a short text survive: the reply is stored and posted again.
QString cleanCountry(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    // Punctuation goes too: "Côte d'Ivoire" becomes "Côte dIvoire".
    text.removeIf([](QChar c) { return !c.isLetter() && c != QLatin1Char(' '); });
    return text.trimmed();
}

bool isLoopback(const QUrl& url)
{
    if (url.host() == QLatin1String("localhost"))
        return true;
    // A host name other than an IP address gives a null address and counts as remote; nothing is
    // resolved here.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// The body of a finished reply, unless the request failed or the server sent more than asked.
std::optional<QByteArray> readBounded(QNetworkReply* reply, qint64 maxBody)
{
    // A body of exactly maxBody bytes is still accepted. An aborted request has an error set, so
    // it ends here as well.
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > maxBody)
        return std::nullopt;
    return reply->read(maxBody);
}

bool isVisibleAscii(const QString& text)
{
    return std::all_of(
        text.begin(), text.end(), [](QChar c) { return c > ' ' && c < QChar(0x7F); });
}

} // namespace

int VersionNumber(const QString& version)
{
    const QStringList parts = version.split('.', Qt::KeepEmptyParts);
    int number = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts[i].toInt(&ok) : 0;
        number = number * 100 + (ok ? value : 0);
    }
    return number;
}

OnlineServices::OnlineServices(QWidget* window)
    : QObject(window)
    , _window(window)
    , _telemetry_network_manager(new QNetworkAccessManager(this))
{
}

QString OnlineServices::sourcePrefix()
{
#ifdef SAPLA_SOURCE_PREFIX
    return QStringLiteral(SAPLA_SOURCE_PREFIX);
#else
    return {};
#endif
}

// The update check doesn't depend on the telemetry setting. The stored country serves as a start
// value until the lookup answers; if that takes longer than reportDelayMs, the usage report
// carries the stored one. The timer is bound to this object, so nothing is sent after its
// destruction.
void OnlineServices::start()
{
    checkUpdatesOnline();
    if (!OnlineKeys::AllowTelemetry.read())
        return;
    _country = OnlineKeys::Country.read();
    lookupCountry();
    QTimer::singleShot(reportDelayMs, this, [this] {
        reportUsageOnline();
        reportCrashOnline();
    });
}

// Returns an empty URL both for a server that isn't configured and for a malformed address; the
// callers treat the two alike, but the second is logged by its settings key.
QUrl OnlineServices::serviceUrl(
    const sapla::SettingsKey<QString>& server, const QString& path) const
{
    const QString base = server.read().trimmed();
    if (base.isEmpty())
        return {};
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        qWarning().noquote() << "Ignoring the malformed server address in" << server.key;
        return {};
    }
    url.setPath(path);
    return url;
}

QByteArray OnlineServices::token() const
{
    const QString text = OnlineKeys::RestToken.read().trimmed();
    // An empty token passes this test, so a missing one returns empty without a warning.
    if (!isVisibleAscii(text)) {
        // Never the token itself in the log.
        qWarning().noquote() << "The access token in" << OnlineKeys::RestToken.key
                             << "holds characters a header cannot carry; nothing is sent.";
        return {};
    }
    return text.toLocal8Bit();
}

QNetworkReply* OnlineServices::get(QNetworkAccessManager* manager, const QUrl& url, qint64 maxBody)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = manager->get(request);
    // A server that sends more than asked for is cut off instead of filling memory.
    connect(
        reply, &QNetworkReply::downloadProgress, reply, [reply, maxBody](qint64 got, qint64 total) {
            // The total is -1 while the server gives no length, so the bytes received are checked
            // too. The abort still leads to the finished signal, where readBounded() rejects the
            // reply.
            if (got > maxBody || total > maxBody)
                reply->abort();
        });
    return reply;
}

void OnlineServices::checkUpdatesOnline()
{
    const QUrl url = serviceUrl(OnlineKeys::UpdateServer, "/Update.xml");
    if (url.isEmpty())
        return;
    if (!_update_network_manager)
        _update_network_manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = get(_update_network_manager, url, maxUpdateDocument);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (const auto document = readBounded(reply, maxUpdateDocument))
            onUpdateDocument(*document);
        emit requestFinished(reply->url().path());
    });
}

void OnlineServices::onUpdateDocument(const QByteArray& document)
{
    const auto latest = latestVersion(document);
    if (!latest)
        return;
    qDebug().noquote() << "current version: " + QString(SaplaVersion);
    qDebug().noquote() << "latest online version: " + *latest;
    // The dismissed version is compared as exact text, so the box comes back as soon as the server
    // names another newer version.
    if (VersionNumber(SaplaVersion) >= VersionNumber(*latest)
        || OnlineKeys::DontShowVersion.read() == *latest)
        return;
    // The version comes from the server: escaped, it cannot add markup to the box.
    const QString text = QString("<p>A new version of Sapla2 is available for download.</p>"
                                 "<p><b>Current</b> : %1<br><b>Latest</b> : %2</p>"
                                 "<p>Use the Maintanance Tool in the <b>bin</b> directory to "
                                 "update, or visit our website to download the latest version.</p>")
                             .arg(QString(SaplaVersion), latest->toHtmlEscaped());
    DataPrompts::CheckedQuestion question;
    question.text = text;
    question.richText = true;
    question.checkText = QObject::tr("Do not show again for this version.");
    if (DataPrompts::current().checked(_window, question).second)
        OnlineKeys::DontShowVersion.write(*latest);
}

void OnlineServices::lookupCountry()
{
    QUrl url = serviceUrl(OnlineKeys::CountryServer, "/line/");
    if (url.isEmpty())
        return;
    url.setQuery("fields=country");
    QNetworkReply* reply = get(_telemetry_network_manager, url, maxCountryText);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        onCountry(reply);
        emit requestFinished(reply->url().path());
    });
}

// A failed lookup, an oversized body or a status outside 200 to 299 clears the country, also the
// stored one. Without an HTTP status the attribute converts to 0 and is rejected as well.
void OnlineServices::onCountry(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto body = readBounded(reply, maxCountryText);
    _country = body && status >= 200 && status < 300 ? cleanCountry(*body) : QString();
    OnlineKeys::Country.write(_country);
}

QNetworkRequest OnlineServices::restRequest(const QUrl& url, const QByteArray& token) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setRawHeader("apikey", token);
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Asks the service to leave the stored record out of its answer, which keeps the reply small.
    request.setRawHeader("Prefer", "return=minimal");
    return request;
}

// Returns null when nothing was sent: no usable address, plain HTTP to another machine, or no
// usable token. Callers must test for this before they connect to the reply.
QNetworkReply* OnlineServices::post(const QString& path, const QByteArray& body)
{
    const QUrl url = serviceUrl(OnlineKeys::RestServer, path);
    if (url.isEmpty())
        return nullptr;
    // The token must not travel in the clear, except to this machine.
    if (url.scheme() != QLatin1String("https") && !isLoopback(url)) {
        qWarning().noquote() << "The REST service is not reached over HTTPS; nothing is sent.";
        return nullptr;
    }
    const QByteArray key = token();
    if (key.isEmpty())
        return nullptr;
    QNetworkReply* reply = _telemetry_network_manager->post(restRequest(url, key), body);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64 total) {
        if (got > MaxPostReply || total > MaxPostReply)
            reply->abort();
    });
    return reply;
}

// Keeps one random id for a day, counted from the stored date. On the first run both values are
// missing, so a new id is stored with the current time. A run 3600 seconds later returns the same
// id and leaves the date alone; one 90000 seconds later replaces both. If the clock was set back,
// the difference is negative and the id stays.
QUuid OnlineServices::dailyUserId() const
{
    QUuid id = OnlineKeys::LatestUserId.read();
    if (id.isNull())
        id = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime made = OnlineKeys::DateUserId.read();
    if (!made.isValid())
        made = now;
    if (made == now) {
        OnlineKeys::DateUserId.write(now);
    } else if (made.secsTo(now) > SecondsPerDay) {
        id = QUuid::createUuid();
        OnlineKeys::DateUserId.write(now);
    }
    OnlineKeys::LatestUserId.write(id);
    return id;
}

void OnlineServices::reportUsageOnline()
{
    const QString path = "/rest/v1/sapla2_events";
    // Tested here although post() tests again, because dailyUserId() writes settings and should
    // not run for a service that isn't configured.
    if (serviceUrl(OnlineKeys::RestServer, path).isEmpty() || token().isEmpty())
        return;
    QJsonObject record;
    record["country"] = _country;
    record["platform"] = QSysInfo::prettyProductName();
    record["user_daily_id"] = dailyUserId().toString(QUuid::WithoutBraces);
    record["version"] = QString(SaplaVersion);
    QNetworkReply* reply = post(path, QJsonDocument(record).toJson(QJsonDocument::Indented));
    if (!reply)
        return;
    connect(reply, &QNetworkReply::errorOccurred, this, [](QNetworkReply::NetworkError error) {
        qInfo().noquote() << "Can't connect to telemetry Server: " + errorName(error);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        emit requestFinished(path);
    });
}

void OnlineServices::reportCrashOnline()
{
    QFile file(CrashLogPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    // Takes the beginning of a longer log, up to maxCrashLog bytes. The file is left in place
    // until the upload has succeeded.
    QString backtrace = QString::fromUtf8(file.read(maxCrashLog));
    file.close();
    // Cuts out every occurrence: with the prefix "/build/", "/build/src/a.cpp" is sent as
    // "src/a.cpp".
    if (const QString prefix = sourcePrefix(); !prefix.isEmpty())
        backtrace.remove(prefix, Qt::CaseSensitive);
    QJsonObject record;
    record["backtrace"] = backtrace;
    record["version"] = QString(SaplaVersion);
    const QString path = "/rest/v1/backtrace";
    QNetworkReply* reply = post(path, QJsonDocument(record).toJson(QJsonDocument::Indented));
    if (!reply)
        return;
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError error) {
        qInfo().noquote() << "Can't connect to crash Server: " + errorName(error);
        // Qt emits errorOccurred before finished, so the flag is set in time for the test below.
        _crash_upload_failed = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        // Removing the log after a success keeps the next start from sending it again; after a
        // failure it stays and is tried again then.
        if (!_crash_upload_failed) {
            qInfo() << "Crash report sent to Server";
            QFile::remove(CrashLogPath());
        }
        emit requestFinished(path);
    });
}
