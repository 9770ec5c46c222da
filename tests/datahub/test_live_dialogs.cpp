/*
 * Runs DataController with its real message boxes and dialogs, which a ModalDriver operates in
 * place of a user. The driver gets one handler per expected dialog before the call that opens it,
 * because a modal dialog blocks that call until it is closed. Handlers that inspect a dialog copy
 * what they see into locals, and the checks follow once the call has returned.
 */
#include "datahub_fixture.h"
#include "modal_driver.h"
#include "test_classes.h"

#include "widgets/model_wizard.h"
#include "widgets/node_model_compare_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

namespace {

// A controller that shows the real boxes and dialogs.
std::unique_ptr<DataController> LiveController()
{
    // The test that switches to V3 changes this global, so it is put back before each new
    // controller.
    sapla::BTFormat = BT::KSTRN_4;
    auto controller = std::make_unique<DataController>(nullptr);
    controller->init();
    return controller;
}

QStringList ButtonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text());
    // Sorted, so that the list printed on a failure does not depend on the order of the buttons in
    // the box.
    texts.sort();
    return texts;
}

QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

void TestLiveDialogs::warningBox()
{
    auto controller = LiveController();
    QString title;
    QString text;
    // Starts at a value other than the expected PlainText, so the last check cannot pass unless
    // the handler ran.
    Qt::TextFormat format = Qt::AutoText;
    ModalDriver script({ ModalDriver::on<QMessageBox>([&](QMessageBox* box) {
        // Copied rather than compared here: a failing QCOMPARE returns only from the function it
        // stands in, so inside the lambda it would skip the click and leave the box open.
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    }) });

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    QVERIFY(!controller->openXMLFile(Fixture("not_xml.xml"), doc));
    QVERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Error parsing file"));
    QVERIFY(text.startsWith("Not a valid XML file:\n"));
    // Texts quote the file ("<root>", element names): never taken for markup.
    QCOMPARE(format, Qt::PlainText);
}

void TestLiveDialogs::formatBoxSwitch()
{
    auto controller = LiveController();
    // Carries out the switch the controller asks for. Without a context object the lambda runs
    // directly during the emit, so the new format is set before openXMLFile goes on.
    QObject::connect(controller.get(), &DataController::formatChangeRequested,
        [&](BT::BTFormat format) { controller->setFormat(format); });
    QString title;
    QStringList buttons;
    ModalDriver script({ ModalDriver::on<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        buttons = ButtonTexts(box);
        if (QAbstractButton* button = ButtonWithText(box, "Switch to V3"))
            button->click();
    }) });

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    QVERIFY(controller->openXMLFile(Fixture("gen3_project.xml"), doc));
    QVERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Wrong format in <root>"));
    // With the wrong format, going on in V4 is not offered, which leaves two buttons. A missing
    // format, as in formatBoxContinue, offers Continue as well and so has three.
    QVERIFY2(!buttons.contains("Continue"), qPrintable(buttons.join(",")));
    QCOMPARE(buttons.size(), qsizetype(2));
    QCOMPARE(controller->format(), BT::KSTRN_3);
    QCOMPARE(int(controller->modelLibrary()->size()), 29);
}

void TestLiveDialogs::formatBoxContinue()
{
    auto controller = LiveController();
    QString title;
    QStringList buttons;
    ModalDriver script({ ModalDriver::on<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        buttons = ButtonTexts(box);
        if (QAbstractButton* button = ButtonWithText(box, "Continue"))
            button->click();
    }) });

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    QVERIFY(controller->openXMLFile(Fixture("no_format.xml"), doc));
    QVERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Missing format in tag <root>"));
    QCOMPARE(buttons.size(), qsizetype(3));
    QVERIFY2(buttons.contains("Continue") && buttons.contains("Switch to V3"),
        qPrintable(buttons.join(",")));
    // Continue keeps the current format, so this test needs no receiver for formatChangeRequested.
    QCOMPARE(controller->format(), BT::KSTRN_4);
}

void TestLiveDialogs::wizardDialog()
{
    auto controller = LiveController();
    QStringList labels;
    auto acceptWizard = ModalDriver::on<ModelWizard>([&](ModelWizard* wizard) {
        labels.append(wizard->findChild<QLabel*>("labelNodeType")->text());
        // Accepted without a change, so the types and the speed port checked below are what the
        // wizard proposed by itself.
        wizard->accept();
    });
    // The same handler is listed twice, once for each unknown model, and labels records the order
    // in which they come up.
    ModalDriver script({ acceptWizard, acceptWizard });

    QMap<QString, sapla::TreeInstance::Ptr> trees;
    QVERIFY(LoadTreeFile(*controller, Fixture("missing_models.xml"), trees));
    QVERIFY(script.finished());
    QCOMPARE(labels, QStringList({ "Alpha", "Beta" }));
    const auto alpha = *controller->findModel("Alpha");
    QCOMPARE(alpha->type, BT::ACTION);
    QCOMPARE(alpha->ports.at(0).name, std::string("speed"));
    QCOMPARE((*controller->findModel("Beta"))->type, BT::DECORATOR);
    QCOMPARE(trees.keys(), QStringList({ "Unknown" }));
}

void TestLiveDialogs::compareDialogTakesNew()
{
    auto controller = LiveController();
    // Puts a MoveBase into the store first, so that the second file has a model to differ from.
    QVERIFY(LoadIntoStore(*controller, Fixture("gen4_project.xml")));
    ModalDriver script({ ModalDriver::on<NodeModelCompareDialog>([](NodeModelCompareDialog* d) {
        // Has to be set before accept, which closes the dialog with the choice made so far.
        d->findChild<QRadioButton*>("rbLoad")->setChecked(true);
        d->accept();
    }) });

    // Must outlive root, because tinyxml2 elements belong to their document.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = controller->openXMLFile(Fixture("changed_models.xml"), doc);
    QVERIFY(root);
    QVERIFY(controller->loadModelFromXML(root->FirstChildElement("TreeNodesModel"), false, false));
    QVERIFY(script.finished());
    QCOMPARE((*controller->findModel("MoveBase"))->ports.size(), size_t(2));
}
