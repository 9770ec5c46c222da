// The live XML preview windows of the editor: one per file, following the file's changes and
// gone with it.
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor_mode.h"
#include "editor_world.h"
#include "fixtures.h"
#include "plugin_host/preference_keys.h"
#include "prompt_recorder.h"
#include "widgets/code_viewer.h"
#include "widgets/project_widget.h"
#include "widgets/xml_preview_dialog.h"

#include <sapla2/xml_parsing.h>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

/// The editor's panel and the tab area in a shown window, with two tree files opened.
struct PreviewWorld : EditorHarness
{
    PreviewWorld()
    {
        // Written before the files are opened, so that the setting is already in force when they
        // load.
        Keys::AutoloadIncludes.write(QStringLiteral("never"));
        one = copy(QStringLiteral("one_tree.xml"));
        two = copy(QStringLiteral("two_trees.xml"));
        // A failed check here is recorded but leaves only the constructor; the test that builds
        // the world goes on running.
        QVERIFY(mode->openFile(one));
        QVERIFY(mode->openFile(two));
    }
    QString copy(const QString& name) { return copyData(QStringLiteral("editor/") + name, name); }
    /** Asks for the preview the way the panel's file menu does. */
    XMLPreviewDialog* preview(const QString& path)
    {
        // The lookup follows the signal directly, so the window has to be registered by the time
        // emit returns. Null means that the mode has no open preview for the path.
        emit mode->projectWidget()->showXMLPreview(path);
        return mode->previewDialog(path);
    }
    /** The open preview windows of a file among the program's top-level widgets. */
    static int windowsOf(const QString& path)
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<XMLPreviewDialog*>(widget);
            if (dialog && dialog->filePath() == path && dialog->isVisible())
                ++count;
        }
        return count;
    }
    static QString text(XMLPreviewDialog* dialog)
    {
        return dialog->findChild<CodeViewer*>()->text();
    }
    QString saved(const QString& path) { return QString::fromUtf8(mode->saveTreeFileToXML(path)); }
    /** What a canvas write-back does: the tree changes, its hash is renewed and announced. */
    static void flushDeletions()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString one;
    QString two;
};

} // namespace

class TestEditorPreview : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function, so a window that still waits for its deletion
    // does not live on into the next test.
    void cleanup() { PreviewWorld::flushDeletions(); }

    void windowShowsPathAndSavedText()
    {
        PreviewWorld world;
        XMLPreviewDialog* dialog = world.preview(world.one);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The dialog has a parent, so this makes sure that it is still a window of its own and not
        // embedded in the panel.
        QVERIFY(dialog->isWindow());
        QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Closing is therefore also what ends the object's life, which is why the tests that close
        // a preview hold it in a QPointer.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("XML preview"));
        QCOMPARE(dialog->parentWidget(), world.mode->leftPanel());
        QVERIFY(dialog->findChild<QLabel*>()->text() == world.one);
        auto* viewer = dialog->findChild<CodeViewer*>();
        QVERIFY(viewer->isReadOnly());
        QVERIFY(viewer->lineWrapMode() != QPlainTextEdit::NoWrap);
        // The preview must show exactly what a save would write, not a rendering of its own.
        QCOMPARE(PreviewWorld::text(dialog), world.saved(world.one));
        QVERIFY(PreviewWorld::text(dialog).contains(QStringLiteral("<Walk speed=\"3\"/>")));
    }

    void oneWindowPerFileRaisedNotDuplicated()
    {
        PreviewWorld world;
        XMLPreviewDialog* first = world.preview(world.one);
        // Minimised first, so that the second request has something to do: it must restore this
        // window instead of merely finding it.
        first->showMinimized();
        QCOMPARE(world.preview(world.one), first);
        QCOMPARE(PreviewWorld::windowsOf(world.one), 1);
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isVisible());
        // Another file gets its own window.
        XMLPreviewDialog* second = world.preview(world.two);
        QVERIFY(second && second != first);
        QCOMPARE(PreviewWorld::windowsOf(world.two), 1);
        QCOMPARE(PreviewWorld::windowsOf(world.one), 1);
    }

    void textFollowsEditsOfItsFile()
    {
        PreviewWorld world;
        XMLPreviewDialog* dialog = world.preview(world.one);
        XMLPreviewDialog* other = world.preview(world.two);
        // Kept to show that an edit in one file leaves the other file's window alone.
        const QString otherBefore = PreviewWorld::text(other);
        world.editPorts({ world.one, QStringLiteral("Main") }, "9");
        // Read without any waiting: the preview has to be up to date as soon as the edit has been
        // announced.
        QVERIFY(PreviewWorld::text(dialog).contains(QStringLiteral("<Walk speed=\"9\"/>")));
        QCOMPARE(PreviewWorld::text(dialog), world.saved(world.one));
        QCOMPARE(PreviewWorld::text(other), otherBefore);
        // Any tree of the file counts.
        world.editPorts({ world.two, QStringLiteral("b_tree") }, "7");
        QVERIFY(PreviewWorld::text(other).contains(QStringLiteral("speed=\"7\"")));
    }

    void fileStateChangeRefreshes()
    {
        PreviewWorld world;
        XMLPreviewDialog* dialog = world.preview(world.one);
        // With false as the last argument the tree changes but the preview is not told, so it
        // still shows the old speed. This lets the refresh below be traced to fileStateChanged
        // alone.
        world.editPorts({ world.one, QStringLiteral("Main") }, "5", false);
        QVERIFY(!PreviewWorld::text(dialog).contains(QStringLiteral("speed=\"5\"")));
        // The signal for another file must not refresh this window, even though its text is out of
        // date at this moment.
        emit world.mode->projectWidget()->fileStateChanged(world.two);
        QVERIFY(!PreviewWorld::text(dialog).contains(QStringLiteral("speed=\"5\"")));
        emit world.mode->projectWidget()->fileStateChanged(world.one);
        QVERIFY(PreviewWorld::text(dialog).contains(QStringLiteral("speed=\"5\"")));
    }

    void reloadingTheFileRefreshes()
    {
        PreviewWorld world;
        XMLPreviewDialog* dialog = world.preview(world.one);
        QByteArray changed = ReadWholeFile(world.one);
        // The file is changed behind the editor's back, from speed 3 to 11, so the new number can
        // only reach the preview by reading the file again.
        changed.replace("speed=\"3\"", "speed=\"11\"");
        QVERIFY(WriteWholeFile(world.one, changed));
        // Queued before the call, because openFile() asks its question while it runs.
        world.prompts.warningAnswers.push_back(QMessageBox::Yes); // "Overwrite file?"
        QVERIFY(world.mode->openFile(world.one));
        // The reload keeps the window and only replaces its text.
        QCOMPARE(world.mode->previewDialog(world.one), dialog);
        QVERIFY(PreviewWorld::text(dialog).contains(QStringLiteral("speed=\"11\"")));
    }

    void closedWindowIsDeletedOnceAndForgotten()
    {
        PreviewWorld world;
        // A QPointer turns null when the object is deleted, so it can be tested after the
        // deletion, where a plain pointer would dangle.
        QPointer<XMLPreviewDialog> dialog = world.preview(world.one);
        QSignalSpy closed(dialog.data(), &XMLPreviewDialog::closedEvent);
        QSignalSpy destroyed(dialog.data(), &QObject::destroyed);
        QVERIFY(dialog->close());
        QCOMPARE(closed.count(), 1);
        // The mode drops its entry at the close and not at the deletion, so a request in between
        // cannot return a dying window.
        QVERIFY(!world.mode->previewDialog(world.one));
        dialog->close(); // a second close while the deletion waits
        // closedEvent stands for the end of the window and must not be repeated by a second close.
        QCOMPARE(closed.count(), 1);
        PreviewWorld::flushDeletions();
        QVERIFY(dialog.isNull());
        QCOMPARE(destroyed.count(), 1);

        // Editing, reloading the state and removing the file find no window.
        world.editPorts({ world.one, QStringLiteral("Main") }, "8");
        emit world.mode->projectWidget()->fileStateChanged(world.one);
        QVERIFY(!world.mode->previewDialog(world.one));

        // Asking again opens a new window with the current text.
        XMLPreviewDialog* again = world.preview(world.one);
        QVERIFY(again);
        QVERIFY(PreviewWorld::text(again).contains(QStringLiteral("speed=\"8\"")));
    }

    void editBeforeTheClosedWindowIsGone()
    {
        PreviewWorld world;
        QPointer<XMLPreviewDialog> old = world.preview(world.one);
        old->close();
        // Read after the close, while the object still exists, as the text that later edits must
        // not touch.
        const QString closedText = PreviewWorld::text(old);
        world.editPorts({ world.one, QStringLiteral("Main") }, "6");
        QCOMPARE(PreviewWorld::text(old), closedText); // it listens to nothing more
        // A new window opened before the old one is deleted keeps its entry afterwards.
        XMLPreviewDialog* fresh = world.preview(world.one);
        // The old window is still alive here, so the two cannot share an address and different
        // pointers do prove a new window.
        QVERIFY(fresh && fresh != old.data());
        PreviewWorld::flushDeletions();
        QVERIFY(old.isNull());
        // Both windows belong to the same path. The late end of the old one must not take away the
        // entry that now points to the new one.
        QCOMPARE(world.mode->previewDialog(world.one), fresh);
        world.editPorts({ world.one, QStringLiteral("Main") }, "4");
        QVERIFY(PreviewWorld::text(fresh).contains(QStringLiteral("speed=\"4\"")));
    }

    void removingTheFileClosesItsPreview()
    {
        PreviewWorld world;
        QPointer<XMLPreviewDialog> dialog = world.preview(world.one);
        QPointer<XMLPreviewDialog> other = world.preview(world.two);
        QSignalSpy closed(dialog.data(), &XMLPreviewDialog::closedEvent);
        world.mode->projectWidget()->onFileRemoved(world.one, true); // "Remove file"
        // The signal shows that the preview was closed in the usual way and not just dropped from
        // the mode's records.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!world.mode->previewDialog(world.one));
        QCOMPARE(world.mode->previewDialog(world.two), other.data());
        PreviewWorld::flushDeletions();
        QVERIFY(dialog.isNull());
        QVERIFY(!other.isNull());
    }

    void closingTheProjectClosesEveryPreview()
    {
        PreviewWorld world;
        QPointer<XMLPreviewDialog> dialog = world.preview(world.one);
        QPointer<XMLPreviewDialog> other = world.preview(world.two);
        world.mode->clearProject(true, false);
        QVERIFY(!world.mode->previewDialog(world.one));
        QVERIFY(!world.mode->previewDialog(world.two));
        PreviewWorld::flushDeletions();
        QVERIFY(dialog.isNull());
        QVERIFY(other.isNull());
    }

    void modeGoneWithOpenPreview()
    {
        // Declared outside the block so that the pointers outlive the whole world and can be
        // checked after it.
        QPointer<XMLPreviewDialog> dialog;
        QPointer<XMLPreviewDialog> closing;
        {
            PreviewWorld world;
            dialog = world.preview(world.one);
            closing = world.preview(world.two);
            closing->close(); // still waiting for its deletion when the mode goes
            delete world.mode;
            // Cleared so that the world does not keep a dangling pointer for the rest of its life.
            world.mode = nullptr;
            // An open preview has to be gone together with the mode, before any posted deletion is
            // carried out.
            QVERIFY(dialog.isNull());
            // The hubs and the panel outlive the mode here; their signals reach no window.
            emit world.view->treeUpdated({ world.two, QStringLiteral("a_tree") });
        }
        PreviewWorld::flushDeletions();
        QVERIFY(closing.isNull());
    }

    void geometryIsRestored()
    {
        // The preference outlives a single test, so it is removed to make the default size show.
        Keys::PreviewGeometry.remove();
        {
            XMLPreviewDialog first(QStringLiteral("/tmp/a.xml"));
            QCOMPARE(first.size(), QSize(700, 600)); // nothing stored yet
        }
        {
            // The shown window stores its size of 640 by 480 on its way out, so the block has to
            // end before the next dialog is built.
            XMLPreviewDialog dialog(QStringLiteral("/tmp/a.xml"));
            dialog.resize(640, 480);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        // Another path on purpose: the size is kept once for all previews and not per file.
        XMLPreviewDialog next(QStringLiteral("/tmp/b.xml"));
        QCOMPARE(next.size(), QSize(640, 480));
    }

    void screenshot()
    {
        const QString path = qEnvironmentVariable("SAPLA_PREVIEW_SCREENSHOT");
        // QSKIP leaves the function, so a normal run neither builds a world nor writes a picture.
        if (path.isEmpty())
            QSKIP("set SAPLA_PREVIEW_SCREENSHOT to a PNG path to get a picture of a preview");
        PreviewWorld world;
        XMLPreviewDialog* dialog = world.preview(world.two);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(50);
        QVERIFY(dialog->grab().save(path));
    }

    void setXMLReplacesTheText()
    {
        XMLPreviewDialog dialog(QStringLiteral("/tmp/a.xml"));
        // Two calls in a row tell replacing from appending: only the second text may remain. No
        // editor is needed for this.
        dialog.onSetXML(QStringLiteral("<root/>"));
        dialog.onSetXML(QStringLiteral("<other/>"));
        QCOMPARE(PreviewWorld::text(&dialog), QStringLiteral("<other/>"));
    }
};

#include "test_editor_preview.moc"

std::unique_ptr<QObject> MakeEditorPreviewTest()
{
    return std::make_unique<TestEditorPreview>();
}
