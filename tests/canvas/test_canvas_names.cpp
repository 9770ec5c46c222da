#include "canvas_fixture.h"
#include "test_classes.h"

#include "canvas/node_widget.h"

#include <QLabel>
#include <QTest>

namespace {

// Rows of the label left free below the lowest pixel row of an underscore, at the label's
// vertical alignment. Scaled on the canvas, a line drawn on the label's last row is clipped.
int RoomBelowUnderscore(const QLabel* label)
{
    const QFontMetrics metrics = label->fontMetrics();
    const QRect contents = label->contentsRect();
    int textTop = contents.top();
    if (label->alignment() & Qt::AlignVCenter)
        textTop += std::max(0, (contents.height() - metrics.height()) / 2);
    else if (label->alignment() & Qt::AlignBottom)
        textTop = contents.bottom() + 1 - metrics.height();
    const int lastRow = textTop + metrics.ascent() + metrics.boundingRect(QChar('_')).bottom();
    return label->height() - 1 - lastRow;
}

} // namespace

void TestCanvasNames::initTestCase()
{
    ApplyTheme("dark");
}

void TestCanvasNames::underscoresShow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("renamed"); // set through the configuration road after loading
    QTest::addColumn<QString>("condition"); // a pre-condition script, empty for none
    QTest::newRow("loaded") << "look_left" << false << "";
    QTest::newRow("after the dialog") << "give_up" << true << "";
    QTest::newRow("condition row") << "main" << false << "is_open";
}

void TestCanvasNames::underscoresShow()
{
    QFETCH(QString, name);
    QFETCH(bool, renamed);
    QFETCH(QString, condition);

    CanvasFixture fixture;
    auto root = fixture.stored("Seq")->nodes.front();
    if (!renamed)
        root->instance_name = name.toStdString();
    if (!condition.isEmpty())
        root->attributes[sapla::pre_whileDo] = condition.toStdString();
    fixture.open("Seq");
    fixture.canvas()->show();
    const NodeId id = fixture.node(renamed ? "main" : name.toStdString());
    const auto* info = fixture.model()->getNodeInfo(id);
    QtNodes::NodeWidget* widget = info->widget;
    if (renamed) {
        // What the node configuration dialog does on Ok.
        info->instance->instance_name = name.toStdString();
        widget->onInstanceUpdated();
    }
    QTest::qWait(20);

    const QStringList texts { name, condition };
    int checked = 0;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(widget) || !label->text().contains('_'))
            continue;
        ++checked;
        QVERIFY2(RoomBelowUnderscore(label) >= 1,
            qPrintable(QString("%1 \"%2\": %3 rows below the underscore")
                           .arg(label->objectName(), label->text())
                           .arg(RoomBelowUnderscore(label))));
        // The label lies wholly inside its section.
        QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
    }
    QVERIFY(checked >= (condition.isEmpty() ? 1 : 2));
}
