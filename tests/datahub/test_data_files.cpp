/*
 * Checks how the data controller reads tree files: framing, the generation question, model blocks,
 * missing models and the trees themselves. Each test builds its own recorder and controller,
 * scripts the recorder's answers, loads a fixture or an XML text, and compares both the result and
 * the recorded questions with what it expects. The recorder is declared before the controller, so
 * it is destroyed after it and the controller's callbacks stay valid. The generation is a global
 * that outlives a test, which is why init() sets it each time. Signal spies are attached after the
 * setup they should not count.
 */
#include "datahub_fixture.h"
#include "test_classes.h"

#include <QFile>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using Trees = QMap<QString, sapla::TreeInstance::Ptr>;
using FormatAnswer = DataPrompts::FormatAnswer;
using CompareAnswer = DataPrompts::CompareAnswer;

// Lets the test tables carry these enums as column types, alone or in a QList. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(FormatAnswer)
Q_DECLARE_METATYPE(CompareAnswer)

namespace {

// One title serves the verifier, the reader, repeated tree names and models that stay missing, so
// the tests tell these cases apart by the warning's text.
const QString kTreeError = QStringLiteral("Error parsing <BehaviorTree>");

// Builds what the wizard would return. It suits leaves and decorators: any type but DECORATOR gets
// a child range of 0 to 0.
sapla::NodeModel::Ptr WizardModel(
    const std::string& name, BT::NodeType type, const std::vector<std::string>& ports)
{
    auto model = MakeModel(name, type, ports);
    // Beta needs the range of exactly one child, since its element in missing_models.xml wraps an
    // <AlwaysSuccess/>.
    model->num_children = type == BT::DECORATOR ? sapla::Range { 1, 1 } : sapla::Range { 0, 0 };
    model->setOption(sapla::NodeModel::Editable, true);
    return model;
}

// Opens a fixture and returns its model block. The element belongs to `doc`, so the caller's
// document must outlive the pointer. A null result means either that the file was refused or that
// it has no such block.
tinyxml2::XMLElement* ModelBlock(
    DataController& controller, const QString& file, tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLElement* root = controller.openXMLFile(Fixture(file), doc);
    return root ? root->FirstChildElement("TreeNodesModel") : nullptr;
}

// Returns the first match in node order, or null. Callers use the result without a check, so the
// name must be one that the fixture contains.
sapla::NodeInstance::Ptr NodeNamed(const sapla::TreeInstance& tree, const std::string& name)
{
    for (const auto& node : tree.nodes) {
        if (node->instance_name == name)
            return node;
    }
    return nullptr;
}

} // namespace

void TestDataFiles::init()
{
    // loadsGeneration3() and formatQuestionTexts() set this global to 3; without the reset the
    // next test would start from there.
    sapla::BTFormat = BT::KSTRN_4;
}

// ---- Framing and generation ----

void TestDataFiles::framingErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // a trailing "..." compares only the start
    // Button values travel as plain int, so the table needs no meta type for the message box
    // flags.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultButton");

    // Really opens the absent file, so that the expected text is the system's own message,
    // whatever its wording or language here.
    QFile missing(Fixture("does_not_exist.xml"));
    missing.open(QIODevice::ReadOnly);
    QTest::newRow("file cannot be opened") << "does_not_exist.xml"
                                           << "Error opening the file" << missing.errorString()
                                           << int(QMessageBox::Ok) << int(QMessageBox::NoButton);
    // The parser's own details follow the line break and are not compared, hence the trailing
    // dots.
    QTest::newRow("not well-formed")
        << "not_xml.xml"
        << "Error parsing file"
        << "Not a valid XML file:\n..." << int(QMessageBox::Ok) << int(QMessageBox::NoButton);
    // The one framing error that is put as a question, with No as the default button.
    QTest::newRow("no root element")
        << "no_root.xml"
        << "Missing tag <root>"
        << "The file does not contain the header <root>.\nIs this a Behavior Tree file?"
        << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No);
}

void TestDataFiles::framingErrors()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, buttons);
    QFETCH(int, defaultButton);
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // Yes is the most willing answer to the missing-root question, and the file must be refused
    // all the same.
    recorder.warningAnswers = { QMessageBox::Yes };

    // The arguments ask tinyxml2 to decode entities and to keep whitespace in text.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    QVERIFY(!controller->openXMLFile(Fixture(file), doc));
    // Must stand before the access to element 0: a failing QCOMPARE returns from the test, so an
    // empty list is never indexed.
    QCOMPARE(recorder.warnings.size(), size_t(1));
    const auto& warning = recorder.warnings[0];
    QCOMPARE(warning.title, title);
    // With the dots cut off, "Not a valid XML file:\n" has to be the start. The text must also be
    // longer than the 25 characters of the pattern, dots included, which shows that details from
    // the parser follow.
    if (text.endsWith("...")) {
        QVERIFY2(warning.text.startsWith(text.chopped(3)), qPrintable(warning.text));
        QVERIFY(warning.text.size() > text.size());
    } else {
        QCOMPARE(warning.text, text);
    }
    QCOMPARE(int(warning.buttons), buttons);
    QCOMPARE(int(warning.defaultButton), defaultButton);
    // A file that fails the framing is refused before its generation is looked at.
    QVERIFY(recorder.formats.empty());
}

// Each row gives the user's answers in order and the questions, switch requests and final
// generation that they should lead to. `titles` has one entry per question asked, `requests` one
// per signal sent to the listener.
void TestDataFiles::formatQuestion_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<FormatAnswer>>("answers");
    QTest::addColumn<bool>("switchAgrees"); // what the main window's listener does
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("requests");
    QTest::addColumn<int>("formatAfter");

    const QString wrong = "Wrong format in <root>";
    const QString missing = "Missing format in tag <root>";
    using L = QList<FormatAnswer>;
    // A matching generation raises neither a question nor a request.
    QTest::newRow("same generation")
        << "gen4_project.xml" << 4 << L {} << true << true << QStringList {} << QList<int> {} << 4;
    QTest::newRow("other generation, cancel")
        << "gen3_project.xml" << 4 << L { FormatAnswer::Cancel } << true << false
        << QStringList { wrong } << QList<int> {} << 4;
    QTest::newRow("other generation, switch")
        << "gen3_project.xml" << 4 << L { FormatAnswer::Switch } << true << true
        << QStringList { wrong } << QList<int> { 3 } << 3;
    QTest::newRow("generation 4 under 3, switch")
        << "gen4_project.xml" << 3 << L { FormatAnswer::Switch } << true << true
        << QStringList { wrong } << QList<int> { 4 } << 4;
    // The listener ignores the request, so the generation is still 4 at the next check and the
    // same question returns. The second answer, Cancel, ends it: two titles, but one request.
    QTest::newRow("switch refused asks again")
        << "gen3_project.xml" << 4 << L { FormatAnswer::Switch, FormatAnswer::Cancel } << false
        << false << QStringList { wrong, wrong } << QList<int> { 3 } << 4;
    // Continue accepts the file as it is and leaves the generation at 4.
    QTest::newRow("missing format under 4, continue")
        << "no_format.xml" << 4 << L { FormatAnswer::Continue } << true << true
        << QStringList { missing } << QList<int> {} << 4;
    // A missing format offers generation 3 as the switch target. After the switch the file passes
    // without a second question, as the row for generation 3 below also shows.
    QTest::newRow("missing format under 4, switch")
        << "no_format.xml" << 4 << L { FormatAnswer::Switch } << true << true
        << QStringList { missing } << QList<int> { 3 } << 3;
    QTest::newRow("missing format under 4, cancel")
        << "no_format.xml" << 4 << L { FormatAnswer::Cancel } << true << false
        << QStringList { missing } << QList<int> {} << 4;
    QTest::newRow("missing format under 3")
        << "no_format.xml" << 3 << L {} << true << true << QStringList {} << QList<int> {} << 3;
    // No generation matches an unreadable format, so switching just goes back and forth. From 4
    // the first Switch requests 3, the second requests 4, and Cancel ends the third question:
    // three titles, two requests, and generation 4 at the end.
    QTest::newRow("format not a number never passes by switching")
        << "bad_format.xml" << 4
        << L { FormatAnswer::Switch, FormatAnswer::Switch, FormatAnswer::Cancel } << true << false
        << QStringList { wrong, wrong, wrong } << QList<int> { 3, 4 } << 4;
}

void TestDataFiles::formatQuestion()
{
    QFETCH(QString, file);
    QFETCH(int, current);
    QFETCH(QList<FormatAnswer>, answers);
    QFETCH(bool, switchAgrees);
    QFETCH(bool, accepted);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, requests);
    QFETCH(int, formatAfter);

    PromptRecorder recorder;
    auto controller = MakeController(recorder, static_cast<BT::BTFormat>(current));
    // Answers are taken from the front, so the row lists them in the order of the questions. A
    // question beyond the list is answered with Cancel.
    recorder.formatAnswers.assign(answers.begin(), answers.end());
    QList<int> requested;
    // Plays the main window's part. The lambda runs directly inside the emit, so a switch has
    // already taken effect when openXMLFile() checks the generation again.
    QObject::connect(
        controller.get(), &DataController::formatChangeRequested, [&](BT::BTFormat format) {
            requested.append(int(format));
            if (switchAgrees)
                controller->setFormat(format);
        });

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // A non-null root is the sign of acceptance; the pointer itself isn't needed here.
    QCOMPARE(controller->openXMLFile(Fixture(file), doc) != nullptr, accepted);
    QStringList asked;
    for (const auto& question : recorder.formats)
        asked.append(question.title);
    QCOMPARE(asked, titles);
    QCOMPARE(requested, requests);
    QCOMPARE(int(controller->format()), formatAfter);
    // Generation questions go through their own prompt and must not appear as ordinary warnings.
    QVERIFY(recorder.warnings.empty());
}

void TestDataFiles::formatQuestionTexts()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // No answers are scripted, so the recorder answers each question with Cancel and checkFormat()
    // returns false.
    QVERIFY(!controller->checkFormat(BT::KSTRN_3));
    // The empty optional is the case of a root tag without a format.
    QVERIFY(!controller->checkFormat(std::nullopt));
    QCOMPARE(recorder.formats.size(), size_t(2));

    // Both kinds of question share this start and end; what differs is the advice between them.
    const QString head = "Sapla supports Kestrune V4 and V3\nThe currently selected mode is V4.\n";
    const QString tail = "\n\nWarning: The project should be closed before switching the format.";
    QCOMPARE(recorder.formats[0].text,
        head + "\nYou must switch mode, before you can load this file." + tail);
    QCOMPARE(recorder.formats[0].switchText, QStringLiteral("Switch to V3"));
    // Continuing is offered when the format is missing, not when the file names another
    // generation.
    QVERIFY(!recorder.formats[0].offerContinue);
    QCOMPARE(recorder.formats[1].text,
        head
            + "\nYou should add the attribute [KSTRN_format=\"{version}\"] to the tag "
              "<root>.\n\nContinue?"
            + tail);
    QVERIFY(recorder.formats[1].offerContinue);

    // The generation changes under a live controller, and the next question has to name the new
    // one, so its text can't be prepared once and kept.
    sapla::BTFormat = BT::KSTRN_3;
    QVERIFY(!controller->checkFormat(BT::KSTRN_4));
    QCOMPARE(recorder.formats[2].switchText, QStringLiteral("Switch to V4"));
    QVERIFY(recorder.formats[2].text.contains("The currently selected mode is V3."));
}

// ---- Whole files ----

void TestDataFiles::loadsGeneration4()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // Attached after MakeController(), so the signals for built-in models loaded there are not
    // counted.
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    const QString path = Fixture("gen4_project.xml");
    QVERIFY(LoadIntoStore(*controller, path));

    // Two trees in one file are stored under the same path with their own names as keys.
    QCOMPARE(controller->getTreenamesByFile(path), QStringList({ "MainTree", "Patrol" }));
    const auto main = controller->findTree({ path, "MainTree" }, true);
    QCOMPARE(InstanceNames(main->nodes), QStringList({ "main_seq", "go_home", "Patrol", "nap" }));
    QCOMPARE(main->models_library, controller->modelLibrary());
    // Compares pointers: the node shares the library's model object and has no copy of its own.
    QCOMPARE(main->nodes[1]->model, *controller->findModel("MoveBase"));
    // The value keeps its semicolons as one string; it is not split into three.
    QCOMPARE(main->nodes[1]->port_values, std::vector<std::string>({ "1;2;3" }));
    QCOMPARE(main->nodes[3]->port_values, std::vector<std::string>({ "500" }));
    // Shows that the hash was computed on the way into the store.
    QVERIFY(main->hash != 0);
    QCOMPARE(added.count(), 3);
    // A model from a tree file's block is an ordinary one. modelsOnlyFile() shows the flag that
    // makes it built-in.
    QVERIFY(!(*controller->findModel("MoveBase"))->hasOption(sapla::NodeModel::Builtin));
    QVERIFY(recorder.warnings.empty());
    QVERIFY(recorder.formats.empty());
}

void TestDataFiles::loadsGeneration3()
{
    PromptRecorder recorder;
    // Generation 3 has to be set up front: with 4 selected, this same file raises the format
    // question, as the rows of formatQuestion_data() show.
    auto controller = MakeController(recorder, BT::KSTRN_3);
    const QString path = Fixture("gen3_project.xml");
    QVERIFY(LoadIntoStore(*controller, path));

    const auto main = controller->findTree({ path, "MainTree" }, true);
    QVERIFY(main);
    QCOMPARE(InstanceNames(main->nodes), QStringList({ "main_seq", "go_home", "Patrol" }));
    QCOMPARE(main->nodes[0]->model->name, std::string("SequenceStar"));
    const auto& subtree = main->nodes[2];
    QVERIFY(subtree->model->hasOption(sapla::NodeModel::SubtreePlus));
    // The autoremap setting is kept as an attribute of the node, and as text, not as a bool.
    QCOMPARE(subtree->attributes.at(sapla::sub_autoremap), std::string("true"));
    QCOMPARE(controller->findTree({ path, "Patrol" }, true)->nodes.size(), size_t(3));
    QVERIFY(recorder.warnings.empty());
    QVERIFY(recorder.formats.empty());
}

// ---- Model blocks ----

void TestDataFiles::modelBlockSameModelIsQuiet()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    QVERIFY(controller->loadModelsOnlyFromFile(Fixture("gen4_project.xml"), false));
    // Keeps the pointer from the first load for the identity check at the end.
    const auto before = *controller->findModel("MoveBase");
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    QSignalSpy updated(controller.get(), &DataController::modelUpdated);

    // The second load meets definitions equal to those it already has, so it should neither ask
    // nor signal.
    QVERIFY(controller->loadModelsOnlyFromFile(Fixture("gen4_project.xml"), false));
    QCOMPARE(added.count(), 0);
    QCOMPARE(updated.count(), 0);
    QVERIFY(recorder.compares.empty());
    // The same object must still be in the library, since nodes refer to their model by pointer
    // and a needless replacement would leave them with the old one.
    QCOMPARE(*controller->findModel("MoveBase"), before);
}

// `ports` is the number of ports that MoveBase has afterwards: 1 if the current model stayed, 2 if
// the new one was taken. `dockAdded` tells whether the block's other model, Dock, arrived.
void TestDataFiles::modelBlockDiffers_data()
{
    QTest::addColumn<CompareAnswer>("answer");
    QTest::addColumn<bool>("withTrees");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("ports");
    QTest::addColumn<bool>("dockAdded");
    QTest::addColumn<QString>("warning");

    // The question lists the trees that use the model, one per line, as file name and tree name.
    const QString users = "gen4_project.xml/MainTree\ngen4_project.xml/Patrol";
    QTest::newRow("keep current") << CompareAnswer::KeepCurrent << true << true << 1 << true
                                  << users;
    QTest::newRow("take new") << CompareAnswer::TakeNew << true << true << 2 << true << users;
    // Dock conflicts with nothing, yet it must not be added either: a rejection drops the whole
    // block, not just the model in question.
    QTest::newRow("rejected applies nothing")
        << CompareAnswer::Rejected << true << false << 1 << false << users;
    // Without trees in the store nobody uses the model, so the question carries no list of users.
    QTest::newRow("unused model: no warning")
        << CompareAnswer::TakeNew << false << true << 2 << true << QString();
}

void TestDataFiles::modelBlockDiffers()
{
    QFETCH(CompareAnswer, answer);
    QFETCH(bool, withTrees);
    QFETCH(bool, ok);
    QFETCH(int, ports);
    QFETCH(bool, dockAdded);
    QFETCH(QString, warning);

    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    const QString path = Fixture("gen4_project.xml");
    // Both branches load the same models; the first also stores the trees, which makes MoveBase a
    // model in use.
    if (withTrees)
        QVERIFY(LoadIntoStore(*controller, path));
    else
        QVERIFY(controller->loadModelsOnlyFromFile(path, false));
    // The spies start after the first load, so they see just the effect of the changed block.
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    QSignalSpy updated(controller.get(), &DataController::modelUpdated);
    // Enough for one question. A second one would fall back to Rejected and also break the count
    // below.
    recorder.compareAnswers = { answer };

    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The document stays in this scope for the whole call, because the block passed in points into
    // it.
    QCOMPARE(controller->loadModelFromXML(
                 ModelBlock(*controller, "changed_models.xml", doc), false, false),
        ok);
    QCOMPARE(recorder.compares.size(), size_t(1));
    QCOMPARE(recorder.compares[0].current, std::string("MoveBase"));
    QCOMPARE(recorder.compares[0].incomingPorts, size_t(2));
    QCOMPARE(recorder.compares[0].warning, warning);
    QCOMPARE(recorder.compares[0].choice, DataPrompts::CompareChoice::Offered); // keep or take

    const auto model = *controller->findModel("MoveBase");
    QCOMPARE(int(model->ports.size()), ports);
    QCOMPARE(controller->findModel("Dock").has_value(), dockAdded);
    QCOMPARE(added.count(), dockAdded ? 1 : 0);
    // Only the row with two ports has replaced the model. Keeping the current one and rejecting
    // both leave it alone and send no update.
    QCOMPARE(updated.count(), ports == 2 ? 1 : 0);
    if (updated.count())
        QCOMPARE(updated[0], QVariantList({ "MoveBase", "Action" }));
    if (withTrees) {
        // Nodes follow the model they use, and keep their port values by name.
        const auto main = controller->findTree({ path, "MainTree" }, true);
        // Looked up again after the block was loaded, so the checks see the node as the store has
        // it now.
        const auto node = NodeNamed(*main, "go_home");
        QCOMPARE(node->model, model);
        // Port values run parallel to the model's ports, so their number must follow when the
        // model grows from 1 port to 2.
        QCOMPARE(int(node->port_values.size()), ports);
        QCOMPARE(node->port_values[0], std::string("1;2;3"));
        // The added port had no value to keep; the node is expected to hold "0.5" for it.
        if (ports == 2)
            QCOMPARE(node->port_values[1], std::string("0.5"));
    }
}

void TestDataFiles::modelBlockMixed()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    // Bad entries in the block cause warnings but don't fail the load: the result is true in spite
    // of three messages.
    QVERIFY(controller->loadModelsOnlyFromFile(Fixture("mixed_models.xml"), false));

    QCOMPARE(recorder.warningTitles(),
        QStringList({ "Error parsing file", "Error parsing file", "Error loading  model" }));
    QCOMPARE(
        recorder.warnings[0].text, QStringLiteral("Mandatory attribute [ID] missing in Action"));
    QCOMPARE(recorder.warnings[1].text, QStringLiteral("NodeType not recognized: Widget"));
    QCOMPARE(recorder.warnings[2].text,
        QStringLiteral("The model 'Sleep' is builtin model and can not be overridden."));
    // Two signals, although the block also holds a repeated name and three refused entries.
    QCOMPARE(added.count(), 2);
    // A name defined twice keeps its first definition, without a message.
    QCOMPARE((*controller->findModel("Twice"))->ports.at(0).name, std::string("first"));
    QVERIFY(controller->findModel("IsDocked").has_value());
    // The refused entry must leave the built-in model as it was, flag and port included.
    const auto sleep = *controller->findModel("Sleep");
    QVERIFY(sleep->hasOption(sapla::NodeModel::Builtin));
    QCOMPARE(sleep->ports.at(0).name, std::string("msec"));
    QVERIFY(recorder.compares.empty());
}

void TestDataFiles::forcedBuiltinOverride()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    const QString path = Fixture("gen4_project.xml");
    QVERIFY(LoadIntoStore(*controller, path));
    // Holding this pointer keeps the old model alive after its replacement, so its options can
    // still be checked.
    const auto oldSleep = *controller->findModel("Sleep");
    QSignalSpy updated(controller.get(), &DataController::modelUpdated);

    // The new definition puts jitter in front of msec, so the value of msec has to move from index
    // 0 to index 1.
    const QByteArray text = R"(<root KSTRN_format="4"><TreeNodesModel>
        <Action ID="Sleep"><input_port name="jitter"/><input_port name="msec"/></Action>
        </TreeNodesModel></root>)";
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = controller->parseXMLData(text, doc);
    QVERIFY(root);
    // Has to come before the call that logs the line. QtTest also fails the test if the message
    // doesn't appear.
    QTest::ignoreMessage(
        QtInfoMsg, "The model 'Sleep' is builtin model and is being overriden....");
    QVERIFY(controller->loadModelFromXML(root->FirstChildElement("TreeNodesModel"), false, true));

    const auto newSleep = *controller->findModel("Sleep");
    QVERIFY(newSleep != oldSleep);
    // The built-in mark passes from the old model to its replacement, so one of the two carries
    // it.
    QVERIFY(newSleep->hasOption(sapla::NodeModel::Builtin));
    QVERIFY(!oldSleep->hasOption(sapla::NodeModel::Builtin));
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated[0], QVariantList({ "Sleep", "Action" }));
    const auto nap = NodeNamed(*controller->findTree({ path, "MainTree" }, true), "nap");
    QCOMPARE(nap->model, newSleep);
    // Values are matched by port name. The old list { "500" } belonged to msec, so it becomes {
    // "", "500" }, with jitter empty; matching by position would give { "500", "" }.
    QCOMPARE(nap->port_values, std::vector<std::string>({ "", "500" }));
    // Forcing replaces the model without a warning and without a comparison.
    QVERIFY(recorder.warnings.empty());
    QVERIFY(recorder.compares.empty());
}

void TestDataFiles::modelsOnlyFile()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // A file without a model block is an error here, while a tree file may do without one.
    QVERIFY(!controller->loadModelsOnlyFromFile(Fixture("no_models.xml"), false));
    QCOMPARE(recorder.warningTitles(), QStringList({ "Missing TreeNodesModel" }));
    QCOMPARE(recorder.warnings[0].text,
        QStringLiteral("The given XML doesn't contain a <TreeNodesModel>"));

    // With true as the second argument the loaded models are marked as built-in; the other calls
    // in these tests pass false.
    QVERIFY(controller->loadModelsOnlyFromFile(Fixture("gen4_project.xml"), true));
    QVERIFY((*controller->findModel("MoveBase"))->hasOption(sapla::NodeModel::Builtin));
    // The file does contain trees, but this way of loading leaves them out.
    QVERIFY(controller->trees().empty());
}

// ---- Trees ----

void TestDataFiles::wizardSuppliesMissingModels()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // The order matters: the wizard is asked about Alpha first and Beta second, and the answers
    // are handed out in that order.
    recorder.wizardAnswers = { WizardModel("Alpha", BT::ACTION, { "speed" }),
        WizardModel("Beta", BT::DECORATOR, { "mode" }) };
    QSignalSpy added(controller.get(), &DataController::modelAdded);
    Trees trees;
    QVERIFY(LoadTreeFile(*controller, Fixture("missing_models.xml"), trees));

    // One question for each missing model; a model supplied once is not asked for again.
    QCOMPARE(recorder.wizardTexts.size(), qsizetype(2));
    QVERIFY2(recorder.wizardTexts[0].trimmed().startsWith("<Alpha name=\"first\" speed=\"3\""),
        qPrintable(recorder.wizardTexts[0]));
    // Colons inside the element survive the cut after the message's own colon.
    QVERIFY2(recorder.wizardTexts[1].contains("mode=\"a:b\""), qPrintable(recorder.wizardTexts[1]));
    // The text shows the whole element with its children, not just the opening tag.
    QVERIFY(recorder.wizardTexts[1].contains("<AlwaysSuccess/>"));
    QCOMPARE(added.count(), 2);
    QCOMPARE(trees.keys(), QStringList({ "Unknown" }));
    QCOMPARE(InstanceNames(trees["Unknown"]->nodes),
        QStringList({ "Sequence", "first", "second", "AlwaysSuccess" }));
    // The value from the file ends up in the port that the supplied model declares.
    QCOMPARE(trees["Unknown"]->nodes[1]->port_values, std::vector<std::string>({ "3" }));
    QVERIFY(recorder.warnings.empty());
}

void TestDataFiles::wizardCancelStopsLoad()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // The null pointer is the user closing the second wizard.
    recorder.wizardAnswers = { WizardModel("Alpha", BT::ACTION, { "speed" }), nullptr };
    Trees trees;
    QVERIFY(!LoadTreeFile(*controller, Fixture("missing_models.xml"), trees));
    QCOMPARE(recorder.wizardTexts.size(), qsizetype(2));
    QVERIFY(trees.isEmpty());
    // Cancelling drops the trees, but Alpha, accepted before the cancel, stays in the library.
    // This differs from a rejected model block, which applies nothing.
    QVERIFY(controller->findModel("Alpha").has_value());
    QVERIFY(!controller->findModel("Beta").has_value());
    // The user chose to stop, so no error box follows.
    QVERIFY(recorder.warnings.empty());
}

void TestDataFiles::wizardWithoutMatchingModelEnds()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // A model under another name leaves the node's model missing: asking again would loop.
    recorder.wizardAnswers
        = { WizardModel("Gamma", BT::ACTION, {}), WizardModel("Gamma", BT::ACTION, {}) };
    Trees trees;
    QVERIFY(!LoadTreeFile(*controller, Fixture("missing_models.xml"), trees));
    // A second answer was ready, so a count of 1 shows that the loader stopped by itself and not
    // because the script ran out.
    QCOMPARE(recorder.wizardTexts.size(), qsizetype(1));
    QCOMPARE(recorder.warningTitles(), QStringList({ kTreeError }));
    QVERIFY(recorder.warnings[0].text.startsWith("Not found in NodeModelLibrary: "));
    QVERIFY(trees.isEmpty());
}

void TestDataFiles::treeErrors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");

    // The message gives the line in the file, so a change to the fixture's layout changes the
    // expected text.
    QTest::newRow("verifier") << "verify_error.xml"
                              << "Error at line 3:\nThe node <BehaviorTree> must have exactly 1 "
                                 "child";
    QTest::newRow("reader") << "port_error.xml"
                            << "Node 'nap' contains port 'seconds' in the XML that doesn't "
                               "match a any of the ports in the model";
}

void TestDataFiles::treeErrors()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // The map starts with an entry of its own, to show that a failed load leaves the caller's
    // trees as they were and doesn't clear or half fill them.
    Trees trees { { "kept", MakeTree("kept", { { "n", MakeModel("X", BT::ACTION) } }) } };
    QVERIFY(!LoadTreeFile(*controller, Fixture(file), trees));
    QCOMPARE(recorder.warningTitles(), QStringList({ kTreeError }));
    QCOMPARE(recorder.warnings[0].text, text);
    QCOMPARE(trees.keys(), QStringList({ "kept" }));
    // The wizard is meant for missing models; these errors must not lead to it.
    QVERIFY(recorder.wizardTexts.isEmpty());
}

void TestDataFiles::duplicatedTreeNamesRefused()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    Trees trees;
    // Both trees would have the same key in the map, where one would silently replace the other,
    // so the whole file is refused.
    QVERIFY(!LoadTreeFile(*controller, Fixture("duplicate_trees.xml"), trees));
    QVERIFY(trees.isEmpty());
    QCOMPARE(recorder.warningTitles(), QStringList({ kTreeError }));
    QCOMPARE(recorder.warnings[0].text,
        QStringLiteral("The file contains more than one <BehaviorTree> with ID [Twin].\nThe "
                       "same file can not contain multiple trees with the same name"));
}

void TestDataFiles::fullpathKeys()
{
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    Trees trees;
    QVERIFY(LoadTreeFile(*controller, Fixture("executor_trees.xml"), trees));
    // QMap sorts its keys, so this is alphabetical order and not the order in the file.
    QCOMPARE(trees.keys(), QStringList({ "Charge::20", "Charge::21", "MainTree", "Patrol::2" }));
    // A full path that already ends in "::" and digits is kept; the later tree wins.
    QCOMPARE(trees["Patrol::2"]->root()->uid, sapla::UID(11));
    // Key and full path differ: the number is added to make the key unique, while the tree keeps
    // its plain path.
    QCOMPARE(trees["Charge::20"]->tree_fullpath, std::string("Charge"));
    QCOMPARE(trees["MainTree"]->root()->uid, sapla::UID(1));
    QVERIFY(recorder.warnings.empty());
}

void TestDataFiles::unreadableFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    // The start of the warning is left open, since the temporary path differs from run to run.
    QTest::addColumn<QString>("text"); // compared at the end of the warning

    QTest::newRow("endless device") << "device"
                                    << " is not a regular file.";
    QTest::newRow("pipe without writer") << "fifo"
                                         << " is not a regular file.";
    QTest::newRow("folder") << "folder"
                            << " is not a regular file.";
    QTest::newRow("larger than the limit") << "large"
                                           << " is larger than 256 MiB.";
}

// /dev/zero would be read until memory ran out and a pipe would block the window for ever.
void TestDataFiles::unreadableFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Removes the folder and whatever was created in it when the test ends, also after a failed
    // check.
    QTemporaryDir dir;
    QString path = dir.filePath("tree.xml");
    if (kind == "device") {
        path = "/dev/zero";
    } else if (kind == "fifo") {
        // encodeName() turns the path into the bytes that the C function expects. Nobody opens the
        // pipe for writing, so the loader has to look at the kind of file before it tries to read.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "folder") {
        path = dir.path();
    } else {
        // Closed at the end of this block, before the controller opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        QVERIFY(file.resize(DataController::kMaxTreeFileBytes + 1)); // sparse: no disk used
    }
    PromptRecorder recorder;
    auto controller = MakeController(recorder);

    const auto document = controller->loadTreeFile(path, ModelMerge::Ask);
    QVERIFY(!document);
    // The caller gets a general error, and the exact reason is in the warning shown to the user.
    QCOMPARE(document.error(), std::string("Couldn't open the xml file"));
    QCOMPARE(recorder.warnings.size(), size_t(1));
    QCOMPARE(recorder.warnings[0].title, QStringLiteral("Error opening the file"));
    QVERIFY2(recorder.warnings[0].text.endsWith(text), qPrintable(recorder.warnings[0].text));
}

void TestDataFiles::documentRoad_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Passed as int, so ModelMerge needs no meta type; the test casts it back.
    QTest::addColumn<int>("merge");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("treesRead");
    QTest::addColumn<QStringList>("trees");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<QString>("mainTree");
    QTest::addColumn<int>("compares");

    // The file gives MoveBase the ports goal and x, while the test registers it with goal alone,
    // so the two definitions differ.
    const QByteArray differing = R"(<root KSTRN_format="4">
  <BehaviorTree ID="T"><MoveBase goal="1"/></BehaviorTree>
  <TreeNodesModel><Action ID="MoveBase"><input_port name="goal"/><input_port name="x"/></Action></TreeNodesModel>
</root>)";
    const int ask = int(ModelMerge::Ask);
    const int force = int(ModelMerge::Force);
    // B stands before A in the text, but the keys come out sorted. The include without a path is
    // left out, and the relative and the absolute path are passed on as written.
    QTest::newRow("includes and main tree")
        << QByteArray(R"(<root KSTRN_format="4" main_tree_to_execute="B">
  <include path="sub/a.xml"/><include ros_pkg="x"/><include path="/abs/b.xml"/>
  <BehaviorTree ID="B"><AlwaysSuccess/></BehaviorTree>
  <BehaviorTree ID="A"><AlwaysFailure/></BehaviorTree>
</root>)")
        << ask << "" << true << QStringList { "A", "B" }
        << QStringList { "sub/a.xml", "/abs/b.xml" } << "B" << 0;
    QTest::newRow("framing refused") << QByteArray("<nope/>") << ask << "Couldn't open the xml file"
                                     << false << QStringList() << QStringList() << "" << 0;
    // The row scripts no answer, so the recorder rejects the one comparison it is asked for, and
    // the load ends with an error.
    QTest::newRow("differing model, asked and rejected")
        << differing << ask << "Couldn't parse the models" << false << QStringList()
        << QStringList() << "" << 1;
    // Same text, but Force takes the new model without asking: no comparison, and the tree is
    // read.
    QTest::newRow("differing model, forced")
        << differing << force << "" << true << QStringList { "T" } << QStringList() << "" << 0;
    // The loop runs up to and including the limit, which makes one attribute too many. The names
    // a0, a1 and so on are all different, so a repeated name can't be the cause of the refusal.
    QByteArray wide = R"(<root KSTRN_format="4"><BehaviorTree ID="T"><AlwaysSuccess)";
    for (std::size_t i = 0; i <= sapla::MaxElementAttributes; ++i)
        wide += " a" + QByteArray::number(qulonglong(i)) + "=\"1\"";
    wide += "/></BehaviorTree></root>";
    QTest::newRow("element with too many attributes")
        << wide << ask << "Couldn't open the xml file" << false << QStringList() << QStringList()
        << "" << 0;
    // A tree error does not make the call fail: the document comes back with treesRead false and
    // no trees. Callers therefore have to check both, as LoadTreeFile() does.
    QTest::newRow("trees refused")
        << QByteArray(
               R"(<root KSTRN_format="4"><BehaviorTree ID="T"><Sequence/></BehaviorTree></root>)")
        << ask << "" << false << QStringList() << QStringList() << "" << 0;
}

void TestDataFiles::documentRoad()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, merge);
    QFETCH(QString, error);
    QFETCH(bool, treesRead);
    QFETCH(QStringList, trees);
    QFETCH(QStringList, includes);
    QFETCH(QString, mainTree);
    QFETCH(int, compares);
    PromptRecorder recorder;
    auto controller = MakeController(recorder);
    // Registered beforehand, so that the differing rows have something to differ from.
    auto model = MakeModel("MoveBase", BT::ACTION, { "goal" });
    QVERIFY(controller->addModel(model));

    const auto document = controller->loadTreeDocument(xml, ModelMerge(merge));
    QCOMPARE(int(recorder.compares.size()), compares);
    // A failed load has no document, so the remaining columns are not compared for such a row.
    if (!error.isEmpty()) {
        QVERIFY(!document);
        QCOMPARE(QString::fromStdString(document.error()), error);
        return;
    }
    QVERIFY(document);
    QCOMPARE(document->treesRead, treesRead);
    QCOMPARE(document->trees.keys(), trees);
    QCOMPARE(document->includes, includes);
    QCOMPARE(document->mainTree, mainTree);
}

namespace {

/** A document whose tree "Big" has `nodes` nodes: a sequence, nested `depth` deep, of leaves;
    a second tree "Small" of one node; and a model block that must not be read when refused. */
QByteArray SizedDocument(int nodes, int depth)
{
    // With 5 nodes and a depth of 2 this writes two nested sequences and three leaves inside the
    // inner one. `nodes` must be greater than `depth`: otherwise the innermost sequence would have
    // no child, which the reader refuses for another reason.
    QByteArray xml = "<root KSTRN_format=\"4\"><BehaviorTree ID=\"Big\">";
    for (int i = 0; i < depth; ++i)
        xml += "<Sequence>";
    for (int i = depth; i < nodes; ++i)
        xml += "<AlwaysSuccess/>";
    for (int i = 0; i < depth; ++i)
        xml += "</Sequence>";
    // The model block stands last, after both trees, so finding its model in the library shows how
    // far a refused load got.
    xml += "</BehaviorTree><BehaviorTree ID=\"Small\"><AlwaysSuccess/></BehaviorTree>"
           "<TreeNodesModel><Action ID=\"OnlyInBigFile\"/></TreeNodesModel></root>";
    return xml;
}

} // namespace

void TestDataFiles::treesTooLargeForACanvasAreRefused_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("refused");
    // Rows are built from the controller's own limit, so they stay on both sides of it if it
    // changes.
    const int bound = int(DataController::kMaxCanvasNodes);
    // One sequence and one leaf fewer than the bound give exactly the bound, which is still
    // accepted.
    QTest::newRow("at the bound") << bound << 1 << false;
    QTest::newRow("at the bound, nested") << bound << 50 << false;
    QTest::newRow("one over") << bound + 1 << 1 << true;
    // Sequences count as nodes too: 50 of them and the leaves together are one more than allowed.
    QTest::newRow("one over, nested") << bound + 1 << 50 << true;
    QTest::newRow("a hundred thousand") << 100'000 << 3 << true;
}

void TestDataFiles::treesTooLargeForACanvasAreRefused()
{
    // regression: a tree of 100,000 nodes was read and its canvas built until memory ran out
    QFETCH(int, nodes);
    QFETCH(int, depth);
    QFETCH(bool, refused);
    PromptRecorder recorder;
    auto controller = MakeController(recorder);

    // Force rules out a model comparison, so a refusal here comes from the size alone.
    const auto document
        = controller->loadTreeDocument(SizedDocument(nodes, depth), ModelMerge::Force);

    if (!refused) {
        QVERIFY(document);
        // The small tree after the large one is read as well.
        QCOMPARE(document->trees.keys(), (QStringList { "Big", "Small" }));
        QVERIFY(recorder.warnings.empty());
        return;
    }
    QVERIFY(!document);
    QCOMPARE(QString::fromStdString(document.error()), QString("The tree is too large to show"));
    QCOMPARE(recorder.warnings.size(), size_t(1));
    QCOMPARE(recorder.warnings[0].title, QString("Tree too large"));
    // The message names the bound and not the real count, so one text fits both one node too many
    // and a hundred thousand.
    QCOMPARE(recorder.warnings[0].text,
        QString("The tree \"Big\" has more than %1 nodes: a canvas can't show a tree that large. "
                "The file is not opened.")
            .arg(DataController::kMaxCanvasNodes));
    QVERIFY(!controller->findModel("OnlyInBigFile")); // refused before anything was taken
}
