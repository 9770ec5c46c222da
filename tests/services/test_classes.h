/*
 * Declares the service tests as private slots, which Qt Test finds through the meta-object and
 * runs in the order of declaration. A slot ending in _data is not a test but supplies the rows for
 * the one it is named after, and init() runs before every test function and row of
 * TestOnlineServices.
 */
#pragma once

#include <QObject>

class TestMessageLog : public QObject
{
    Q_OBJECT

private slots:
    void lineFormat_data();
    void lineFormat();
    void debugOnlyToStandardError();
    void folderMadeOnFirstMessage();
    void fatalWrittenBeforeAbort();
};

class TestCrashLog : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesHeaderTraceAndFooter();
    void secondCrashReplacesFirst();
    void crashBeforeConfigureWritesNoFile();
};

class TestOnlineServices : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void versionNumber_data();
    void versionNumber();
    void nothingSentWithoutServers();
    void updateBox_data();
    void updateBox();
    void dontShowAgainIsPerVersion();
    void latestVersionIsEscaped();
    void badUpdateDocuments_data();
    void badUpdateDocuments();
    void timeOutEndsRequest();
    void country_data();
    void country();
    void usageRecordRequest();
    void dailyIdRenewedAfterADay();
    void postWithoutTokenSendsNothing();
    void tokenNeverLogged();
    void crashUploadSucceeds();
    void crashUploadFailureKeepsFile();
    void telemetryOffOnlyChecksUpdates();
    void plainHttpRestRefused();
};
