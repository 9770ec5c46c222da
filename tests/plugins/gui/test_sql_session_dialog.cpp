/*
 * Checks how the SQL log parser asks which session to load when a file holds two. Since parse()
 * blocks while its modal dialog is open, each test first arms a timer that will find the dialog,
 * record its properties and answer it. The test then compares the recorded values and the parser's
 * result.
 */
#include "log_fixtures.h"
#include "plugin_access.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestSqlSessionDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogChoosesTheEntryNotTheLabel();
    void dialogCancelled();

private:
    // Answers the next modal input dialog with `index` (or cancels it with -1).
    void answerDialog(int index);

    QTemporaryDir _dir;
    QString _title;
    QString _label;
    QStringList _items;
    // These three start as the opposite of what the test expects, so a dialog that was never seen
    // fails the checks.
    bool _parentless = false;
    bool _subwindow = false;
    bool _editable = true;
};

void TestSqlSessionDialog::initTestCase()
{
    LoadBuiltPlugins();
    QVERIFY(Parser("SqlLogParser"));
    const QByteArray a = "<root><BehaviorTree ID=\"A\"/></root>";
    const QByteArray b = "<root><BehaviorTree ID=\"B\"/></root>";
    // The two start times differ only by 400 ms, which gives both sessions the same label in the
    // dialog. The single transition belongs to session 2.
    QVERIFY(fixtures::WriteSqlLog(_dir.filePath("two.db3"),
        { { 1, a, "2024-03-01T10:00:00.100" }, { 2, b, "2024-03-01T10:00:00.500" } },
        { { 2, 5, 1, 10 } }));
}

void TestSqlSessionDialog::answerDialog(int index)
{
    auto poll = std::make_shared<QTimer>();
    poll->setInterval(20);
    // The lambda holds a share of the timer, which keeps it alive after this function returns. The
    // ticks arrive in the dialog's own event loop.
    connect(poll.get(), &QTimer::timeout, this, [this, poll, index] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stops first, so that a later tick cannot answer another dialog.
        poll->stop();
        _title = dialog->windowTitle();
        _label = dialog->labelText();
        _items = dialog->comboBoxItems();
        _parentless = dialog->parentWidget() == nullptr;
        _subwindow = dialog->windowFlags().testFlag(Qt::SubWindow);
        _editable = dialog->isComboBoxEditable();
        if (index < 0) {
            dialog->reject();
            return;
        }
        dialog->findChild<QComboBox*>()->setCurrentIndex(index);
        dialog->accept();
    });
    poll->start();
}

void TestSqlSessionDialog::dialogChoosesTheEntryNotTheLabel()
{
    answerDialog(1);
    const auto result = Parser("SqlLogParser")->parse(_dir.filePath("two.db3"));
    QVERIFY2(result, result ? "" : result.error().c_str());
    QCOMPARE(_title, QString("Choose session"));
    QCOMPARE(_label, QString("Select the time which the session started"));
    QCOMPARE(_items.size(), 2);
    // With equal labels, only the chosen index can tell the sessions apart: entry 1 must yield
    // tree B and its one transition.
    QCOMPARE(_items[0], _items[1]);
    QVERIFY(_parentless);
    QVERIFY(_subwindow);
    QVERIFY(!_editable);
    QCOMPARE(
        Parser("SqlLogParser")->getTreeXML(), QByteArray("<root><BehaviorTree ID=\"B\"/></root>"));
    QCOMPARE(Parser("SqlLogParser")->getLogInfo()->transitions.size(), std::size_t { 1 });
}

void TestSqlSessionDialog::dialogCancelled()
{
    answerDialog(-1);
    const auto result = Parser("SqlLogParser")->parse(_dir.filePath("two.db3"));
    QVERIFY(!result);
    QCOMPARE(result.error(), std::string("Canceled by the user"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestSqlSessionDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sql_session_dialog.moc"
