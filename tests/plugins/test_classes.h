/*
 * Declares the Qt Test classes that main creates and runs: one per log format, and one for the
 * FlatBuffers tree builder and writer on their own. Qt Test finds the private slots through the
 * meta-object and calls them in the order of declaration. State kept between the slots of a class
 * is limited to its temporary folder and its plug-in pointers.
 */
#pragma once

#include <QObject>
#include <QTemporaryDir>

// Forward declarations are enough here, because the classes hold plain pointers.
class LogParser;
class LogWriter;

// Trace logs: the writer's bytes, both layouts of the parser, malformed files, the round trip.
class TestTraceLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot of this name before the others, and skips the others if it fails.
    void initTestCase();
    void identities();
    void metadataHoldsInterfaceAndClassOnly();
    void logInfoIsNullBeforeFirstParse();
    void currentLayout();
    void legacyLayout();
    void legacyRecordWithAllBitsSet();
    // A slot ending in _data is not a test: it fills the table for the slot of the same name
    // without the suffix, which then runs once per row.
    void successEdges_data();
    void successEdges();
    void malformed_data();
    void malformed();
    void uidTexts_data();
    void uidTexts();
    void uidsOfSeveralTreesInDocumentOrder();
    void statusOutsideEnumerationIsKept();
    void transitionsOutOfOrderAreSorted();
    void referenceTimeOverflowIsCorrupted();
    void referenceTimeWithoutRecordsIsAccepted();
    void fileRewrittenWhileParsedDoesNotFault();
    void oversizedFileIsRefusedBeforeReading();
    void deviceWithoutEndIsNotReadForever();
    void failedParseLeavesNothing();
    void treeWithTooManyAttributesIsRefused();
    void writerBytes();
    void writerReferenceTimes_data();
    void writerReferenceTimes();
    void writerKeepsLow48Bits();
    void writerCannotOpen();
    void writerWriteErrorsAreReported();
    void writerIdleAppendWritesNothing();
    void roundTrip();

private:
    // Declared outside the slots section, so Qt Test does not take it for a test.
    QString path(const QString& name) const;

    // The folder and the files in it are deleted together with the test object.
    QTemporaryDir _dir;
    LogParser* _parser = nullptr;
    LogWriter* _writer = nullptr;
};

// FlatBuffers logs: the rebuilt tree document, records, malformed files and hostile trees.
class TestFlatLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identity();
    void treeDocument();
    void transitions();
    void transitionsAcrossReadBlocks();
    void malformed_data();
    void malformed();
    void refusedTrees_data();
    void refusedTrees();
    void subtreeModel();
    void subtreeRemapsReloadInTheReader();
    void namesThatAreNoXmlNamesReload();
    void childlessSubtreeReloads();
    void collidingModelNamesReload();
    void modelTableRules();
    void reachability();
    void deepestAcceptedTreeReloads();
    void emptyTree();
    void statusOutsideEnumerationIsKept();
    void failureLeavesEmptyLog();
    void fileRewrittenWhileParsedDoesNotFault();
    void oversizedFileIsNotRead();
    void deviceWithoutEndIsNotReadForever();

private:
    // Returns the full path of the written file, or an empty string if writing failed. Using a
    // name again replaces the earlier file.
    QString write(const QString& name, const QByteArray& bytes);

    QTemporaryDir _dir;
    // Looked up once in initTestCase and not deleted here. Its getters answer for the latest
    // parse, so a slot must parse before it reads them.
    LogParser* _parser = nullptr;
};

// The FlatBuffers tree builder and writer alone, on large and hostile trees.
class TestFlatTree : public QObject
{
    Q_OBJECT

private slots:
    // This class has no folder, no plug-in pointer and no initTestCase, so its slots start without
    // any common setup.
    void portsAreMatchedInLinearTime();
    void tooManyAttributesAreRefusedBeforeWriting();
    void clashingNamesAreNumberedAsBefore();
    void clashingNamesTakeLinearTime();
    void childrenAreFollowedNotSearched();
};

// SQLite logs: sessions, the session choice, transitions and malformed databases.
class TestSqlLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identity();
    void oneSessionOpensWithoutAsking();
    void sessionsWithEqualLabelsAreReachable();
    void chooserSeesDateLabels();
    void cancelledChoice();
    void uidNarrowingAndList();
    void transitionsOutOfOrderAreSorted();
    void statusOutsideEnumerationIsKept();
    void sessionWithoutTransitions();
    void malformed_data();
    void malformed();
    void computedTablesAreRefused_data();
    void computedTablesAreRefused();
    void treeWithTooManyAttributesIsRefused();
    void missingFileIsNotCreated();

private:
    QString path(const QString& name) const;

    QTemporaryDir _dir;
    LogParser* _parser = nullptr;
    QObject* _object = nullptr;
};
