#pragma once

#include "plugin_host/settings_key.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QWidget;

namespace OnlineKeys {
inline const sapla::SettingsKey<bool> AllowTelemetry { "Settings::allow_telemetry", true };
inline const sapla::SettingsKey<QString> Country { "Telemetry::country", {} };
inline const sapla::SettingsKey<QString> DontShowVersion { "Sapla2::dont_show_version", {} };
/// The daily user id; absent means a fresh random one.
inline const sapla::SettingsKey<QUuid> LatestUserId { "latest_userID", {} };
/// When the daily user id was made; absent means now.
inline const sapla::SettingsKey<QDateTime> DateUserId { "date_userID", {} };
/// Deployment settings: base addresses (scheme and host, e.g. "https://updates.example.org") of
/// the three services and the REST service's access token. Empty means the service is not used.
inline const sapla::SettingsKey<QString> UpdateServer { "Online::update_server", {} };
inline const sapla::SettingsKey<QString> CountryServer { "Online::country_server", {} };
inline const sapla::SettingsKey<QString> RestServer { "Online::rest_server", {} };
inline const sapla::SettingsKey<QString> RestToken { "Online::rest_token", {} };
} // namespace OnlineKeys

/** A number that orders dotted versions: 1.7.1 gives 10701; parts that don't convert count 0. */
int VersionNumber(const QString& version);

/// The questions of the online services, replaceable so that tests can answer them.

/// The update check, the country lookup, the usage report and the crash-log upload. Each is sent
/// once, only when its server is configured; the access token is never logged or shown.
class OnlineServices : public QObject
{
    Q_OBJECT

public:
    /** Services whose boxes open on `window`, which is also their Qt parent. */
    explicit OnlineServices(QWidget* window);

    /** The update check, and when telemetry is allowed the country lookup and the delayed
        usage report and crash upload. */
    void start();

    void checkUpdatesOnline();
    void lookupCountry();
    void reportUsageOnline();
    void reportCrashOnline();

    QString country() const { return _country; }
    /** The build's source-folder prefix that is cut out of uploaded crash logs. */
    static QString sourcePrefix();

    // Limits, fixed for the program; tests shorten them.
    int reportDelayMs = 5000;
    int transferTimeoutMs = 30000;
    qint64 maxUpdateDocument = 64 * 1024;
    qint64 maxCountryText = 64;
    qint64 maxCrashLog = 1024 * 1024;

signals:
    /** A request has been answered or has failed, with the request's path; for tests and logs. */
    void requestFinished(const QString& path);

private:
    QUrl serviceUrl(const sapla::SettingsKey<QString>& server, const QString& path) const;
    QByteArray token() const;
    QNetworkRequest restRequest(const QUrl& url, const QByteArray& token) const;
    QNetworkReply* get(QNetworkAccessManager* manager, const QUrl& url, qint64 maxBody);
    QNetworkReply* post(const QString& path, const QByteArray& body);
    QUuid dailyUserId() const;
    void onUpdateDocument(const QByteArray& document);
    void onCountry(QNetworkReply* reply);

    QWidget* _window = nullptr;
    QNetworkAccessManager* _update_network_manager = nullptr;
    QNetworkAccessManager* _telemetry_network_manager = nullptr;
    QString _country;
    bool _crash_upload_failed = false;
};
