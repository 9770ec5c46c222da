/*
 * Drives OnlineServices against a LoopbackServer and checks what goes over the wire as well as
 * what stays behind in settings, crash log and message output. A typical test writes server
 * addresses into OnlineKeys, queues answers by path, builds a Fixture and calls the service. It
 * then waits for requestFinished before it looks at the received requests, the recorded prompt
 * texts or the files. Settings and crash log outlive a test, so init() clears both. Tests that
 * expect no traffic have no signal to wait for and let a fixed time pass instead.
 */
#include "data_prompts.h"
#include "loopback_server.h"
#include "test_classes.h"
#include "utils/crash_log.h"
#include "utils/online_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

const QString Token = "header.payload-part_0123.signature";

/// The services under test with a prompt that records what it was shown.
struct Fixture
{
    QWidget window;
    QStringList shown;
    // The state of the prompt's check box. The prompt reads it when it is shown, so a test can set
    // it after building the fixture.
    bool tick = false;
    OnlineServices* services = nullptr;

    Fixture()
    {
        DataPrompts prompts;
        // Answers at once in place of a real message box, which would block the test; the text is
        // kept so that tests can count and inspect the prompts.
        prompts.checked = [this](QWidget*, const DataPrompts::CheckedQuestion& question) {
            shown.append(question.text);
            return std::pair { QMessageBox::Ok, tick };
        };
        _installed.emplace(std::move(prompts));
        services = new OnlineServices(&window);
        services->reportDelayMs = 0;
        services->transferTimeoutMs = 2000;
        // The spy has to exist before a test calls the service, because it records only signals
        // emitted after its creation.
        finished = std::make_unique<QSignalSpy>(services, &OnlineServices::requestFinished);
    }

    std::unique_ptr<QSignalSpy> finished;
    std::optional<ScopedPrompts> _installed;

    /** Waits until `count` requests with that path have been answered since the start. */
    bool waitFor(const QString& path, int count = 1)
    {
        // The first signal argument is the path without the query: country() waits for "/line/"
        // although the request target is "/line/?fields=country".
        auto seen = [&] {
            return std::count_if(finished->begin(), finished->end(),
                [&](const QList<QVariant>& args) { return args.at(0).toString() == path; });
        };
        // Runs the event loop while waiting, which the replies need, and gives up with false after
        // 10 seconds. The count is cumulative, so a test that repeats a request must ask for 2,
        // then 3, and so on.
        return QTest::qWaitFor([&] { return seen() >= count; }, 10000);
    }
};

void useServer(const LoopbackServer& server, bool withToken = true)
{
    // All three services share one server; the tests tell them apart by path.
    OnlineKeys::UpdateServer.write(server.baseUrl());
    OnlineKeys::CountryServer.write(server.baseUrl());
    OnlineKeys::RestServer.write(server.baseUrl());
    if (withToken)
        OnlineKeys::RestToken.write(Token);
}

QByteArray updateDocument(const QString& version)
{
    // The escaping keeps the document well-formed when the version holds markup, so the XML reader
    // gets the original characters back and the code under test has to deal with them.
    return QString(
        "<?xml version=\"1.0\"?>\n<Sapla2Updates><Version>%1</Version></Sapla2Updates>\n")
        .arg(version.toHtmlEscaped())
        .toUtf8();
}

LoopbackServer::Answer ok(const QByteArray& body, int status = 200)
{
    return { LoopbackServer::Answer::Normal, status, body };
}

// Returns void because QVERIFY leaves the function it stands in with a plain return.
void writeCrashLog(const QByteArray& text)
{
    // Opening a file for writing does not create its folder, so that comes first.
    QDir().mkpath(QFileInfo(CrashLogPath()).absolutePath());
    QFile file(CrashLogPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

/// Collects messages while it lives.
struct MessageCatcher
{
    // Static because a message handler is a plain function pointer: the lambda can capture nothing
    // and needs somewhere to put the text. The list is therefore shared, and the constructor
    // empties it.
    static inline QStringList messages;
    QtMessageHandler previous;
    MessageCatcher()
    {
        messages.clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { messages.append(msg); });
    }
    // Without this, messages would keep going to the catcher's list after the test.
    ~MessageCatcher() { qInstallMessageHandler(previous); }
};

// Returns the first request whose target matches exactly, query included, or null when there is
// none.
const LoopbackServer::Request* findRequest(const LoopbackServer& server, const QByteArray& target)
{
    for (const auto& request : server.requests())
        if (request.target == target)
            return &request;
    return nullptr;
}

} // namespace

// Qt Test calls this before each test function and again before each data row, so no row sees the
// server address, token or remembered version of the one before.
void TestOnlineServices::init()
{
    QSettings().clear();
    QFile::remove(CrashLogPath());
}

// The number packs three parts as major * 10000 + minor * 100 + patch: "1.7.1" gives 10000 + 700 +
// 1 = 10701. That makes 1.10 (11000) newer than 1.7.1, which a comparison as text would get wrong.
void TestOnlineServices::versionNumber_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("number");
    QTest::newRow("1.7.1") << "1.7.1" << 10701;
    QTest::newRow("1.10") << "1.10" << 11000;
    QTest::newRow("2") << "2" << 20000;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fourth part ignored") << "1.7.1.9" << 10701;
    // A part that cannot be read counts as 0 and the others keep their places: 0 + 7 * 100 = 700.
    QTest::newRow("not a number") << "x.7" << 700;
    // The first part does not fit an int and also counts as 0, which leaves 1 * 100 = 100.
    QTest::newRow("out of range") << "99999999999.1" << 100;
    // The empty part holds its place as 0, so the 3 stays the patch: 10000 + 0 + 3.
    QTest::newRow("empty middle") << "1..3" << 10003;
}

void TestOnlineServices::versionNumber()
{
    QFETCH(QString, version);
    QFETCH(int, number);
    QCOMPARE(VersionNumber(version), number);
}

void TestOnlineServices::nothingSentWithoutServers()
{
    LoopbackServer server;
    // A crash log is waiting, so there is something to report; it must survive when there is
    // nowhere to send it.
    writeCrashLog("old crash");
    Fixture fixture;
    fixture.services->start();
    QTest::qWait(500);
    QVERIFY(!server.anyConnection());
    QVERIFY(fixture.shown.isEmpty());
    QVERIFY(QFile::exists(CrashLogPath()));
}

// The running version is 1.7.1. Only a greater version opens the box; an equal, older or
// unreadable one does not.
void TestOnlineServices::updateBox_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("shown");
    QTest::newRow("same version") << "1.7.1" << false;
    QTest::newRow("newer patch") << "1.7.2" << true;
    QTest::newRow("older") << "1.6.9" << false;
    QTest::newRow("newer major") << "2.0" << true;
    QTest::newRow("not a number") << "soon" << false;
}

void TestOnlineServices::updateBox()
{
    QFETCH(QString, latest);
    QFETCH(bool, shown);
    LoopbackServer server;
    OnlineKeys::UpdateServer.write(server.baseUrl());
    server.enqueue("/Update.xml", ok(updateDocument(latest)));
    Fixture fixture;
    fixture.services->checkUpdatesOnline();
    QVERIFY(fixture.waitFor("/Update.xml"));
    // Checked before requests()[0] is read; it also shows that one check costs one request.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].method, "GET");
    QCOMPARE(server.requests()[0].target, "/Update.xml");
    QCOMPARE(fixture.shown.size(), shown ? 1 : 0);
    if (shown) {
        QVERIFY(fixture.shown[0].startsWith(
            "<p>A new version of Sapla2 is available for download.</p>"));
        QVERIFY(fixture.shown[0].contains(
            "<b>Current</b> : 1.7.1<br><b>Latest</b> : " + latest + "</p>"));
    }
}

void TestOnlineServices::dontShowAgainIsPerVersion()
{
    LoopbackServer server;
    OnlineKeys::UpdateServer.write(server.baseUrl());
    Fixture fixture;
    fixture.tick = true;
    int checks = 0;
    // The ticked box stores 1.8.0 after the first check, so the second stays silent. 1.8.1 differs
    // from the stored version, is shown and replaces it. Three checks thus give two prompts.
    for (const QString version : { "1.8.0", "1.8.0", "1.8.1" }) {
        server.enqueue("/Update.xml", ok(updateDocument(version)));
        fixture.services->checkUpdatesOnline();
        // waitFor() counts from the start of the fixture, so the number asked for grows with each
        // round.
        QVERIFY(fixture.waitFor("/Update.xml", ++checks));
    }
    QCOMPARE(fixture.shown.size(), 2);
    QVERIFY(fixture.shown[0].contains("1.8.0"));
    QVERIFY(fixture.shown[1].contains("1.8.1"));
    QCOMPARE(OnlineKeys::DontShowVersion.read(), "1.8.1");
}

// The prompt text is HTML, so a version taken from the server has to appear as literal text and
// must not add an image or a link.
void TestOnlineServices::latestVersionIsEscaped()
{
    LoopbackServer server;
    OnlineKeys::UpdateServer.write(server.baseUrl());
    server.enqueue("/Update.xml",
        ok(updateDocument("9.0 <img src=\"http://x/y.png\"><a href=\"http://x\">get</a>")));
    Fixture fixture;
    fixture.services->checkUpdatesOnline();
    QVERIFY(fixture.waitFor("/Update.xml"));
    QCOMPARE(fixture.shown.size(), 1);
    QVERIFY(!fixture.shown[0].contains("<img"));
    QVERIFY(!fixture.shown[0].contains("<a "));
    QVERIFY(fixture.shown[0].contains("&lt;img src=&quot;http://x/y.png&quot;&gt;"));
}

// The rows with a version mostly offer 9.0, which is newer than 1.7.1: if such a document were
// accepted, a box would appear and the test would fail.
void TestOnlineServices::badUpdateDocuments_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const int normal = LoopbackServer::Answer::Normal;
    QTest::newRow("no version element")
        << normal << 200 << QByteArray("<Sapla2Updates><Other>9</Other></Sapla2Updates>");
    QTest::newRow("other root") << normal << 200
                                << QByteArray("<Updates><Version>9.0</Version></Updates>");
    QTest::newRow("nested too deep")
        << normal << 200
        << QByteArray("<Sapla2Updates><a><Version>9.0</Version></a></Sapla2Updates>");
    QTest::newRow("broken xml") << normal << 200
                                << QByteArray("<Sapla2Updates><Version>9.0</Version>");
    // The length is given because the data starts with a zero byte, where the constructor would
    // otherwise stop. 12 is four bytes, seven letters and the closing zero of the literal.
    QTest::newRow("binary") << normal << 200 << QByteArray("\x00\xff\xfe\x01garbage", 12);
    QTest::newRow("server error") << normal << 500 << updateDocument("9.0");
    // The document itself is well-formed and 200 * 1024 = 204800 trailing spaces are allowed in
    // XML, so its length is the one reason to reject it.
    QTest::newRow("too long") << normal << 200
                              << (updateDocument("9.0") + QByteArray(200 * 1024, ' '));
    QTest::newRow("not http") << int(LoopbackServer::Answer::Garbage) << 0 << QByteArray();
    QTest::newRow("endless body") << int(LoopbackServer::Answer::Endless) << 0 << QByteArray();
}

void TestOnlineServices::badUpdateDocuments()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    LoopbackServer server;
    OnlineKeys::UpdateServer.write(server.baseUrl());
    server.enqueue(
        "/Update.xml", { static_cast<LoopbackServer::Answer::Kind>(kind), status, body });
    Fixture fixture;
    fixture.services->checkUpdatesOnline();
    // A failed request has to emit requestFinished too; otherwise this wait would run out.
    QVERIFY(fixture.waitFor("/Update.xml"));
    QVERIFY(fixture.shown.isEmpty());
}

void TestOnlineServices::timeOutEndsRequest()
{
    LoopbackServer server;
    OnlineKeys::UpdateServer.write(server.baseUrl());
    // The server gives no answer here, so the request can end only through the service's own
    // timeout.
    server.enqueue("/Update.xml", { LoopbackServer::Answer::Hang, 0, {} });
    Fixture fixture;
    fixture.services->transferTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    fixture.services->checkUpdatesOnline();
    QVERIFY(fixture.waitFor("/Update.xml"));
    // Tighter than the 10 seconds that waitFor() allows, with plenty of room above the 300 ms
    // timeout for a slow machine.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(fixture.shown.isEmpty());
}

// An empty country is the expected result of every failure: a bad status, an overlong or endless
// body, or a reply that is not HTTP.
void TestOnlineServices::country_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("country");
    const int normal = LoopbackServer::Answer::Normal;
    QTest::newRow("plain") << normal << 200 << QByteArray("Germany\n") << "Germany";
    QTest::newRow("two words") << normal << 200 << QByteArray("New Zealand\n") << "New Zealand";
    QTest::newRow("utf-8") << normal << 200 << QByteArray("Côte d") << "Côte d";
    // Only the characters "<", ">", "/", ";" and the line end are dropped. The letters of the tags
    // stay, so "<b>", "Peru" and "</b>" become "b", "Peru" and "b".
    QTest::newRow("markup stripped") << normal << 200 << QByteArray("<b>Peru</b>;\r\n") << "bPerub";
    QTest::newRow("empty") << normal << 200 << QByteArray() << "";
    QTest::newRow("error status") << normal << 404 << QByteArray("Germany") << "";
    QTest::newRow("too long") << normal << 200 << QByteArray(1000, 'a') << "";
    QTest::newRow("endless") << int(LoopbackServer::Answer::Endless) << 0 << QByteArray() << "";
    QTest::newRow("not http") << int(LoopbackServer::Answer::Garbage) << 0 << QByteArray() << "";
}

void TestOnlineServices::country()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, country);
    LoopbackServer server;
    OnlineKeys::CountryServer.write(server.baseUrl());
    // An old value is stored first, so the rows that expect an empty country show that a failed
    // lookup clears it and does not leave it standing.
    OnlineKeys::Country.write("Stale");
    server.enqueue("/line/", { static_cast<LoopbackServer::Answer::Kind>(kind), status, body });
    Fixture fixture;
    fixture.services->lookupCountry();
    QVERIFY(fixture.waitFor("/line/"));
    QCOMPARE(server.requests()[0].target, "/line/?fields=country");
    QCOMPARE(fixture.services->country(), country);
    QCOMPARE(OnlineKeys::Country.read(), country);
}

void TestOnlineServices::usageRecordRequest()
{
    LoopbackServer server;
    useServer(server);
    server.enqueue("/Update.xml", ok(updateDocument("1.7.1")));
    server.enqueue("/line/", ok("Chile"));
    Fixture fixture;
    // The lookup answers before the report, which then carries the fresh country.
    fixture.services->reportDelayMs = 1000;
    fixture.services->start();
    QVERIFY(fixture.waitFor("/rest/v1/sapla2_events"));
    const auto* post = findRequest(server, "/rest/v1/sapla2_events");
    QVERIFY(post);
    QCOMPARE(post->method, "POST");
    QCOMPARE(post->headers.value("apikey"), Token.toLatin1());
    QCOMPARE(post->headers.value("authorization"), "Bearer " + Token.toLatin1());
    QCOMPARE(post->headers.value("content-type"), "application/json");
    QCOMPARE(post->headers.value("prefer"), "return=minimal");
    const QJsonObject record = QJsonDocument::fromJson(post->body).object();
    // QJsonObject returns its keys sorted, hence the alphabetical order. Comparing the whole list
    // makes a field added to the record fail here.
    QCOMPARE(record.keys(), QStringList({ "country", "platform", "user_daily_id", "version" }));
    QCOMPARE(record["country"].toString(), "Chile");
    QCOMPARE(record["version"].toString(), "1.7.1");
    QVERIFY(!record["platform"].toString().isEmpty());
    // A UUID in lower case without the braces that QUuid adds by default.
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(record["user_daily_id"].toString())
                .hasMatch());
    // Indented, as the toolkit writes it.
    QVERIFY(post->body.contains("\n    \"country\""));
    // No crash log: nothing else was posted.
    QVERIFY(!findRequest(server, "/rest/v1/backtrace"));
}

void TestOnlineServices::dailyIdRenewedAfterADay()
{
    LoopbackServer server;
    useServer(server);
    Fixture fixture;
    // Sends one report and returns the id it carried. The number of requests is taken before
    // sending, so the wait is for this report and not an earlier one. A timeout gives an empty
    // string, which is why the first and the renewed id are checked for being non-empty.
    auto reportedId = [&] {
        const qsizetype before = server.requests().size();
        fixture.services->reportUsageOnline();
        if (!server.waitForRequests(before + 1))
            return QString();
        return QJsonDocument::fromJson(server.requests().last().body)
            .object()["user_daily_id"]
            .toString();
    };
    const QString first = reportedId();
    QVERIFY(!first.isEmpty());
    QCOMPARE(reportedId(), first);
    // A day in the future keeps the id too.
    OnlineKeys::DateUserId.write(QDateTime::currentDateTime().addDays(3));
    QCOMPARE(reportedId(), first);
    // A day has 86400 seconds, so this date is one second past the limit.
    OnlineKeys::DateUserId.write(QDateTime::currentDateTime().addSecs(-86401));
    const QString renewed = reportedId();
    QVERIFY(!renewed.isEmpty());
    QVERIFY(renewed != first);
    // Renewal must store the new date as well, or the next report would change the id again.
    QVERIFY(qAbs(OnlineKeys::DateUserId.read().secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(reportedId(), renewed);
}

void TestOnlineServices::postWithoutTokenSendsNothing()
{
    LoopbackServer server;
    // The server address is set and a crash log exists, so the missing token alone holds the
    // reports back.
    useServer(server, false);
    writeCrashLog("trace");
    Fixture fixture;
    fixture.services->reportUsageOnline();
    fixture.services->reportCrashOnline();
    // A token that a header cannot carry counts as none.
    OnlineKeys::RestToken.write("abc\r\nX-Injected: 1");
    fixture.services->reportUsageOnline();
    QTest::qWait(300);
    QVERIFY(!server.anyConnection());
    QVERIFY(QFile::exists(CrashLogPath()));
}

void TestOnlineServices::tokenNeverLogged()
{
    LoopbackServer server;
    useServer(server);
    // Both requests are made to fail, because failures are what the service logs and where a token
    // could slip into the text.
    server.enqueue("/rest/v1/sapla2_events", ok("nope", 500));
    server.enqueue("/rest/v1/backtrace", ok("nope", 401));
    writeCrashLog("trace");
    MessageCatcher catcher;
    {
        // The fixture lives in an inner scope, so messages logged while it is torn down are
        // collected before the check.
        Fixture fixture;
        fixture.services->reportUsageOnline();
        fixture.services->reportCrashOnline();
        QVERIFY(fixture.waitFor("/rest/v1/sapla2_events"));
        QVERIFY(fixture.waitFor("/rest/v1/backtrace"));
        OnlineKeys::RestToken.write(Token + "\n");
        OnlineKeys::RestToken.write("bad token " + Token);
        fixture.services->reportUsageOnline();
    }
    const QString all = catcher.messages.join('\n');
    QVERIFY2(all.contains("Can't connect to telemetry Server: "), qPrintable(all));
    QVERIFY(all.contains("Can't connect to crash Server: "));
    QVERIFY(!all.contains(Token));
    // The last part of the token is looked for by itself, so a shortened or split token is caught
    // as well.
    QVERIFY(!all.contains("signature"));
}

void TestOnlineServices::crashUploadSucceeds()
{
    LoopbackServer server;
    useServer(server);
    server.enqueue("/rest/v1/backtrace", ok({}, 201));
    // The source folder's prefix is cut from the trace before upload: prefix +
    // "src_gui/main.cpp:10" arrives as "src_gui/main.cpp:10". An empty prefix would make that
    // comparison prove nothing, hence the check.
    const QString prefix = OnlineServices::sourcePrefix();
    QVERIFY(!prefix.isEmpty());
    writeCrashLog(("version: 1.7.1\n#0 in f() at " + prefix + "src_gui/main.cpp:10\n").toUtf8());
    MessageCatcher catcher;
    Fixture fixture;
    fixture.services->reportCrashOnline();
    QVERIFY(fixture.waitFor("/rest/v1/backtrace"));
    const auto* post = findRequest(server, "/rest/v1/backtrace");
    QVERIFY(post);
    QCOMPARE(post->headers.value("authorization"), "Bearer " + Token.toLatin1());
    const QJsonObject record = QJsonDocument::fromJson(post->body).object();
    QCOMPARE(record.keys(), QStringList({ "backtrace", "version" }));
    QCOMPARE(record["backtrace"].toString(), "version: 1.7.1\n#0 in f() at src_gui/main.cpp:10\n");
    // The file goes once the server has accepted the report, so the same crash is not sent again.
    QVERIFY(!QFile::exists(CrashLogPath()));
    QVERIFY(catcher.messages.contains("Crash report sent to Server"));
}

void TestOnlineServices::crashUploadFailureKeepsFile()
{
    LoopbackServer server;
    useServer(server);
    // Only one answer is queued, for the first attempt. The second relies on what LoopbackServer
    // replies with nothing queued, which has to count as a success.
    server.enqueue("/rest/v1/backtrace", ok("down", 503));
    writeCrashLog("trace");
    {
        Fixture fixture;
        fixture.services->reportCrashOnline();
        QVERIFY(fixture.waitFor("/rest/v1/backtrace"));
        QVERIFY(QFile::exists(CrashLogPath()));
    }
    // Offered again at the next start, and gone after it went through.
    Fixture next;
    next.services->reportCrashOnline();
    QVERIFY(next.waitFor("/rest/v1/backtrace"));
    QVERIFY(!QFile::exists(CrashLogPath()));
    // One request per attempt: the failed upload was not repeated within the first fixture.
    QCOMPARE(server.requests().size(), 2);
}

void TestOnlineServices::telemetryOffOnlyChecksUpdates()
{
    LoopbackServer server;
    useServer(server);
    // Addresses and token are all set, so the switch alone has to stop the country lookup, the
    // usage record and the crash upload.
    OnlineKeys::AllowTelemetry.write(false);
    writeCrashLog("trace");
    server.enqueue("/Update.xml", ok(updateDocument("1.7.1")));
    Fixture fixture;
    fixture.services->start();
    QVERIFY(fixture.waitFor("/Update.xml"));
    // The fixture's report delay is 0, so an unwanted report would arrive within this time.
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests()[0].target, "/Update.xml");
    QVERIFY(QFile::exists(CrashLogPath()));
}

void TestOnlineServices::plainHttpRestRefused()
{
    // The .invalid domain is reserved and does not resolve, so no real host can be reached even if
    // the refusal were to break.
    OnlineKeys::RestServer.write("http://rest.example.invalid");
    OnlineKeys::RestToken.write(Token);
    writeCrashLog("trace");
    MessageCatcher catcher;
    Fixture fixture;
    fixture.services->reportUsageOnline();
    fixture.services->reportCrashOnline();
    QTest::qWait(100);
    QVERIFY(catcher.messages.join('\n').contains("not reached over HTTPS"));
    QVERIFY(QFile::exists(CrashLogPath()));
}
