/*
 * Drives a DataController through format switches, clearing, model removal, tree name checks and
 * uid lookups, with a PromptRecorder standing in for the message boxes. Each test builds a
 * recorder and then a controller made from it. The outcome is read from the controller's library
 * and trees, from its modelAdded and modelRemoved signals, and from the texts the recorder kept.
 * Spies and logs are attached after the setup calls, so their counts cover only the step under
 * test.
 */
#include "datahub_fixture.h"
#include "test_classes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Every model signal of a controller, in the order they came.
struct SignalLog
{
    // Both signals share one list, because two separate QSignalSpy objects would not show whether
    // a removal came before an addition.
    QStringList entries;

    explicit SignalLog(DataController& controller)
    {
        QObject::connect(&controller, &DataController::modelAdded,
            [this](const QString& name) { entries.append("added " + name); });
        QObject::connect(&controller, &DataController::modelRemoved,
            [this](const QString& name, const QString& type) {
                entries.append("removed " + name + " " + type);
            });
    }
};

} // namespace

// Qt Test calls this before each test function and each data row. The format is a global that
// setFormat changes too, so without the reset the generation 3 row would leave its format behind
// for later tests.
void TestDataModels::init()
{
    sapla::BTFormat = BT::KSTRN_4;
}

void TestDataModels::setFormatLoadsBuiltins_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("parallelPort");

    QTest::newRow("generation 3") << 3 << 29 << "failure_threshold";
    QTest::newRow("generation 4") << 4 << 34 << "failure_count";
}

void TestDataModels::setFormatLoadsBuiltins()
{
    QFETCH(int, format);
    QFETCH(int, count);
    QFETCH(QString, parallelPort);
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    controller->addModel(MakeModel("Custom", BT::ACTION));
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    QSignalSpy removed(controller.get(), &DataController::modelRemoved);

    controller->setFormat(static_cast<BT::BTFormat>(format));
    QCOMPARE(controller->format(), static_cast<BT::BTFormat>(format));
    QCOMPARE(sapla::BTFormat, static_cast<BT::BTFormat>(format));
    // The 34 built-ins of the starting format plus Custom make 35 removals. The generation 4 row
    // expects them too, so setting the format already in use still empties and refills the
    // library.
    QCOMPARE(removed.count(), 35);
    QCOMPARE(added.count(), count);
    QCOMPARE(int(controller->modelLibrary()->size()), count);
    for (const auto& [name, model] : *controller->modelLibrary())
        QVERIFY2(model->hasOption(sapla::NodeModel::Builtin), name.c_str());
    const auto parallel = controller->findModel("Parallel");
    QVERIFY(parallel.has_value());
    QCOMPARE(QString::fromStdString((*parallel)->ports.at(0).name), parallelPort);
    QVERIFY(recorder.warnings.empty());
    QVERIFY(recorder.formats.empty());
}

void TestDataModels::setFormatOutOfRangeFallsBack()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder, BT::KSTRN_3);
    // Starting from generation 3 makes the fallback visible: if the call were simply ignored, the
    // format would stay KSTRN_3.
    controller->setFormat(static_cast<BT::BTFormat>(5));
    QCOMPARE(controller->format(), BT::KSTRN_4);
    QCOMPARE(int(controller->modelLibrary()->size()), 34);
    QVERIFY(recorder.warnings.empty());
}

void TestDataModels::clearWithoutPromptReloads()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // Kept to compare the pointer afterwards: clear has to refill the same library object, so that
    // those who hold it see the reloaded models.
    const auto library = controller->modelLibrary();
    controller->addModel(MakeModel("Custom", BT::ACTION));
    controller->insertTree(
        { "a.xml", "T" }, MakeTree("T", { { "n", MakeModel("X", BT::ACTION) } }));
    const SignalLog signalLog(*controller);

    controller->clear(false);
    const QStringList& log = signalLog.entries;
    // 35 removals (34 built-ins and Custom) and 34 signals for the reload make 69. The loop below
    // pins the order: entries 0 to 34 are removals, so no model is added before the old ones are
    // gone.
    QCOMPARE(log.size(), 35 + 34);
    QVERIFY(log.contains("removed Custom Action"));
    QVERIFY(log.contains("removed Sleep Action"));
    for (int i = 0; i < 35; ++i)
        QVERIFY(log[i].startsWith("removed "));
    QVERIFY(controller->trees().empty());
    QCOMPARE(int(controller->modelLibrary()->size()), 34);
    QCOMPARE(controller->modelLibrary(), library);
    QVERIFY(recorder.warnings.empty());
}

void TestDataModels::clearWithPrompt_data()
{
    QTest::addColumn<int>("customCount");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("remaining");

    // The answer in this row goes unused: without custom models nothing is asked, which the test
    // body recognises by the empty question.
    QTest::newRow("no custom models: no box") << 0 << int(QMessageBox::No) << QString() << 0;
    QTest::newRow("one model, kept")
        << 1 << int(QMessageBox::No)
        << "You still have 1 custom Node Model in your editor. Do you want to remove it?" << 1;
    QTest::newRow("three models, removed")
        << 3 << int(QMessageBox::Yes)
        << "You still have 3 custom Node Models in your editor. Do you want to remove them?" << 0;
}

void TestDataModels::clearWithPrompt()
{
    QFETCH(int, customCount);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, remaining);
    PromptRecorder recorder;
    auto controller = MakeController<OpenController>(recorder);
    for (int i = 0; i < customCount; ++i)
        controller->addModel(MakeModel("Custom" + std::to_string(i), BT::ACTION));
    QSignalSpy removed(controller.get(), &DataController::modelRemoved);
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    recorder.warningAnswers = { static_cast<QMessageBox::StandardButton>(answer) };

    controller->clear(true);
    if (question.isEmpty()) {
        QVERIFY(recorder.warnings.empty());
    } else {
        QCOMPARE(recorder.warnings.size(), size_t(1));
        QCOMPARE(recorder.warnings[0].title, QStringLiteral("Remove Custom Node Models?"));
        QCOMPARE(recorder.warnings[0].text, question);
        QCOMPARE(recorder.warnings[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(recorder.warnings[0].defaultButton, QMessageBox::Yes);
    }
    // Only custom models count as loaded. Three removed means 0 left, 3 signals and a library of
    // 34; one kept means 1 left, no signal and 35. Unlike clear(false), the built-ins stay in
    // place, so nothing is added again.
    QCOMPARE(int(controller->loadedModels().size()), remaining);
    QCOMPARE(removed.count(), customCount - remaining);
    QCOMPARE(added.count(), 0);
    QCOMPARE(int(controller->modelLibrary()->size()), 34 + remaining);
}

void TestDataModels::removeModelRefusesBuiltin()
{
    PromptRecorder recorder;
    auto controller = MakeController<OpenController>(recorder);
    QString type;
    QVERIFY(!controller->removeModel("Sleep", type));
    QVERIFY(controller->findModel("Sleep").has_value());
    controller->addModel(MakeModel("Custom", BT::DECORATOR));
    // The type works both ways: a filled one must match, so Action refuses a Decorator and the
    // model stays; an empty one accepts the model and is filled with its type.
    type = "Action";
    QVERIFY(!controller->removeModel("Custom", type));
    type.clear();
    QVERIFY(controller->removeModel("Custom", type));
    QCOMPARE(type, QStringLiteral("Decorator"));

    QSignalSpy removed(controller.get(), &DataController::modelRemoved);
    // The refusal above does not hold for removeModels, which drops the built-in Sleep. The
    // unknown name is passed over without a signal, so the count is 1 and not 2.
    controller->removeModels({ "Sleep", "NotThere" });
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0], QVariantList({ "Sleep", "Action" }));
    QCOMPARE(controller->modelType("Sleep"), BT::UNDEFINED);
    QCOMPARE(controller->modelType("Fallback"), BT::CONTROL);
}

void TestDataModels::nodeModelNeededOnTakenName()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    auto first = MakeModel("Picker", BT::ACTION, { "item" });
    first->setOption(sapla::NodeModel::Editable, true);
    controller->onNodeModelNeeded(*first);
    const auto stored = controller->findModel("Picker");
    QVERIFY(stored.has_value());
    QVERIFY(*stored != first); // a copy
    QVERIFY((*stored)->isSame(*first));
    QVERIFY((*stored)->hasOption(sapla::NodeModel::Editable));

    controller->onNodeModelNeeded(*MakeModel("Picker", BT::CONDITION));
    // The second request signals modelAdded although the name is taken, so listeners must cope
    // with a name they already know. The stored model wins: same pointer, and still an Action
    // although a Condition was passed in.
    QCOMPARE(added.count(), 2);
    QCOMPARE(*controller->findModel("Picker"), *stored);
    QCOMPARE((*stored)->type, BT::ACTION);
}

void TestDataModels::addingTreePossible()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    controller->insertTree(
        { "a.xml", "Main" }, MakeTree("Main", { { "n", MakeModel("X", BT::ACTION) } }));
    controller->addModel(sapla::createSubTreeModel("Patrol", nullptr));

    // A name is refused if the same file already has such a tree, or if an ordinary model such as
    // Sleep holds it. The same name in another file is fine, and so is one held by a subtree model
    // such as Patrol. Only the two refusals warn, in call order.
    QVERIFY(!controller->isAddingTreePossible({ "a.xml", "Main" }));
    QVERIFY(controller->isAddingTreePossible({ "b.xml", "Main" }));
    QVERIFY(!controller->isAddingTreePossible({ "b.xml", "Sleep" }));
    QVERIFY(controller->isAddingTreePossible({ "a.xml", "Patrol" }));
    QCOMPARE(recorder.warnings.size(), size_t(2));
    QCOMPARE(recorder.warnings[0].title, QStringLiteral("Duplicated Behavior Tree"));
    QCOMPARE(recorder.warnings[0].text,
        QStringLiteral("The same file can not contain multiple trees with the same name"));
    QCOMPARE(recorder.warnings[1].title, QStringLiteral("A model with the same name exists."));
    QCOMPARE(recorder.warnings[1].text,
        QStringLiteral("A SubTree can not have the same name of an existing model."));
    QCOMPARE(recorder.warnings[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestDataModels::uidLookups()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // For an unknown uid one lookup returns an error and the other a plain "-", so callers of
    // getNodeNameWithUID get no failure to test for.
    QCOMPARE(controller->getNodeWithUID(4242).error(),
        std::string("No tree contains a node with the uid."));
    QCOMPARE(controller->getNodeNameWithUID(4242), QStringLiteral("-"));

    auto tree = MakeTree("T", { { "picker", MakeModel("X", BT::ACTION), 4242 } });
    controller->insertTree({ "a.xml", "T" }, tree);
    const auto found = controller->getNodeWithUID(4242);
    QVERIFY(found.has_value());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(found->first, (TreeID { "a.xml", "T" }));
    QCOMPARE(found->second, std::string("picker"));
    QCOMPARE(controller->getNodeNameWithUID(4242), QStringLiteral("picker"));
    QCOMPARE(controller->findTree({ "a.xml", "T" }, true), tree);
    QCOMPARE(controller->getTreenamesByFile("a.xml"), QStringList({ "T" }));
}
