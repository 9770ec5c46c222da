// The decoration of hooked nodes, from the icon table to the node on a canvas.
#include "hooks_widgets_fixture.h"

// Checks the decoration at three levels: the icon path and tool tip derived from a hook, the
// compiled-in SVG files, and the icon widget inside a node once the registry's hook has been
// announced to the view.
class TestHookDecoration : public QObject
{
    Q_OBJECT

private slots:
    // The registry is process-wide, so hooks left by an earlier test would still be there.
    void init() { EmptyRegistry(); }

    void iconAndToolTipOfEachMode_data()
    {
        QTest::addColumn<Hook::Mode>("mode");
        QTest::addColumn<BT::NodeStatus>("status");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("breakpoint")
            << Hook::BREAKPOINT << BT::FAILURE << ":/resources/icons_svg/bell.svg"
            << "Breakpoint";
        QTest::newRow("force success")
            << Hook::REPLACE << BT::SUCCESS << ":/resources/icons_svg/check-circled.svg"
            << "Force Success";
        QTest::newRow("force failure")
            << Hook::REPLACE << BT::FAILURE << ":/resources/icons_svg/cross-circled.svg"
            << "Force Failure";
        // SUCCESS is the one status here that gives the check icon; a REPLACE hook with SKIPPED is
        // expected to look like a forced failure.
        QTest::newRow("replace with skipped")
            << Hook::REPLACE << BT::SKIPPED << ":/resources/icons_svg/cross-circled.svg"
            << "Force Failure";
        QTest::newRow("no hook") << Hook::UNDEFINED << BT::SUCCESS << ""
                                 << "";
        QTest::newRow("unknown mode") << Hook::Mode(7) << BT::SUCCESS << ""
                                      << "";
    }

    void iconAndToolTipOfEachMode()
    {
        QFETCH(Hook::Mode, mode);
        QFETCH(BT::NodeStatus, status);
        QFETCH(QString, icon);
        QFETCH(QString, toolTip);
        const HookDecoration decoration = HookDecoration::of(*MakeHook(3, mode, false, status));
        QCOMPARE(decoration.iconPath, icon);
        QCOMPARE(decoration.toolTip, toolTip);
    }

    void iconsAreCompiledInAndTintable_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : { HookDecoration::kBreakpointIcon, HookDecoration::kSuccessIcon,
                 HookDecoration::kFailureIcon, ":/resources/icons_svg/folder_open.svg",
                 ":/resources/icons_svg/save.svg", ":/resources/icons_svg/delete_bin.svg",
                 ":/resources/icons_svg/delete_x.svg", ":/resources/icons_svg/getfrom.svg" })
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void iconsAreCompiledInAndTintable()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QByteArray svg = file.readAll();
        QVERIFY(QSvgRenderer(svg).isValid());
        // Matches the three decoration icons, bell, check-circled and cross-circled. The other
        // paths only have to be readable, valid SVG.
        if (path.contains("bell") || path.contains("circled"))
            QVERIFY(svg.contains("#000000")); // the node widget tints this colour red
    }

    void hookedNodesAreDecoratedAndUndecorated()
    {
        CanvasWorld world;
        QVERIFY(world.load());
        QVERIFY(QTest::qWaitForWindowExposed(world.window.get()));
        world.view->onTreeShowRequested(CanvasWorld::tree("Kitchen"));
        QWidget* icon = world.decorationOf(4);
        QWidget* other = world.decorationOf(9);
        QVERIFY(icon && other);
        // isHidden() reads the widget's own state, whereas isVisible() would also be false while a
        // parent is not shown.
        QVERIFY(icon->isHidden() && other->isHidden());

        HooksManager* hooks = HooksManager::Instance();
        hooks->addHook(MakeHook(4, Hook::BREAKPOINT));
        world.announce(4);
        icon = world.decorationOf(4);
        QVERIFY(!icon->isHidden());
        QVERIFY(icon->toolTip().contains("Breakpoint"));
        QVERIFY(world.decorationOf(9)->isHidden());
        // Painting is tested next, so the icon must really be on screen with its parents before it
        // is grabbed.
        QTRY_VERIFY(icon->isVisible());
        const QImage image = icon->grab().toImage();
        bool red = false;
        // Smoothed edges blend red with the background, so a single pixel of pure red is enough;
        // both loops stop at the first one.
        for (int x = 0; x < image.width() && !red; ++x) {
            for (int y = 0; y < image.height() && !red; ++y)
                red = image.pixelColor(x, y) == QColor(Qt::red);
        }
        QVERIFY(red);

        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::SUCCESS));
        world.announce(9);
        QVERIFY(world.decorationOf(9)->toolTip().contains("Force Success"));
        QVERIFY(!world.decorationOf(9)->isHidden());
        // A second hook for uid 9 has to win over the first: announce() reads the registry again,
        // and the tool tip must change from success to failure.
        hooks->addHook(MakeHook(9, Hook::REPLACE, true, BT::FAILURE));
        world.announce(9);
        QVERIFY(world.decorationOf(9)->toolTip().contains("Force Failure"));
        QTest::qWait(50);
        if (GraphicsWidget* canvas = world.view->splitWidget()->currentView())
            SaveScreenshot(*canvas, "decorated_nodes");

        // Removed: the mode announces empty texts and the icon goes.
        hooks->removeHook(4);
        // announce() dereferences what getHook() returns, so the registry has to hand out a hook
        // object even for a uid that has just been removed. Node 9 must keep its icon, which shows
        // that the update reaches only the announced node.
        world.announce(4);
        QVERIFY(world.decorationOf(4)->isHidden());
        QVERIFY(!world.decorationOf(9)->isHidden());
    }
};

std::vector<std::unique_ptr<QObject>> HookDecorationTests()
{
    return sapla_test::Make<TestHookDecoration>();
}

#include "test_hook_decoration.moc"
