/*
 * Checks the built-in node models of generations 3 and 4, both as the XML documents in the
 * resources and as the library a DataController builds from them. Load produces a library for one
 * generation and Model looks up an entry by name; the tests then compare counts, ports, types and
 * child ranges. Load puts the global format back, so one generation does not carry over into the
 * next check.
 */
#include "test_classes.h"

#include "data_controller.h"
#include "prompt_recorder.h"
#include "utils/builtin_models.h"

#include <sapla2/xml_parsing.h>

#include <QFile>
#include <QTest>

#include <tinyxml2.h>

namespace {

// An unknown name gives a shared default model instead of dereferencing end(), so the caller's
// comparisons fail rather than the lookup. Otherwise the reference leads into the library, which
// must stay alive while it is used.
const sapla::NodeModel& Model(const sapla::NodeModelLibrary& library, const std::string& name)
{
    static const sapla::NodeModel missing;
    const auto it = library.find(name);
    return it == library.end() ? missing : *it->second;
}

// The built-in models as the program installs them: a data controller switched to that
// generation. Any box it opens is recorded, and there must be none.
sapla::NodeModelLibrary Load(BT::BTFormat format)
{
    // Declared before the controller, so it is in place during the controller's construction and
    // outlives its destruction.
    PromptRecorder recorder;
    const BT::BTFormat before = sapla::BTFormat;
    DataController controller(nullptr);
    controller.setFormat(format);
    sapla::BTFormat = before;
    // QVERIFY returns without a value and cannot be used in this function, so the first warning's
    // text goes to the test log.
    if (!recorder.warnings.empty())
        qWarning("%s", qPrintable(recorder.warnings.front().text));
    // The library is copied into the result before the controller is destroyed, so callers may
    // keep it.
    return *controller.modelLibrary();
}

} // namespace

void TestBuiltinModels::counts_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("count");
    QTest::newRow("3") << 3 << 29;
    QTest::newRow("4") << 4 << 34;
}

void TestBuiltinModels::counts()
{
    QFETCH(int, generation);
    QFETCH(int, count);
    // The enum values must equal the generation numbers: 3 becomes the format whose path ends in
    // builtin_nodes_v3.xml.
    const auto format = static_cast<BT::BTFormat>(generation);
    QCOMPARE(
        BuiltinModelsPath(format), QString(":/resources/builtin_nodes_v%1.xml").arg(generation));
    const auto library = Load(format);
    QCOMPARE(int(library.size()), count);
    for (const auto& [name, model] : library) {
        QCOMPARE(model->name, name);
        // Compared for equality, so a model carrying a further option besides Builtin fails too.
        QCOMPARE(model->options, sapla::NodeModel::Builtin);
        QVERIFY(model->icon_name.empty());
    }
}

void TestBuiltinModels::documentsDeclareTheirGeneration()
{
    for (int generation : { 3, 4 }) {
        QFile file(BuiltinModelsPath(static_cast<BT::BTFormat>(generation)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        tinyxml2::XMLDocument doc;
        QCOMPARE(doc.Parse(bytes.constData(), size_t(bytes.size())), tinyxml2::XML_SUCCESS);
        const auto* root = doc.FirstChildElement("root");
        QVERIFY(root);
        // A missing attribute is a null pointer, which makes a null QString, so the comparison
        // fails without a crash.
        QCOMPARE(QString(root->Attribute("KSTRN_format")), QString::number(generation));
        std::string previous;
        for (auto* e = root->FirstChildElement("TreeNodesModel")->FirstChildElement(); e;
             e = e->NextSiblingElement()) {
            // The strict comparison rejects duplicates as well as wrong order, and the empty start
            // value rejects an empty first ID. Order is by character code, so capitals come before
            // small letters.
            QVERIFY2(previous < e->Attribute("ID"), e->Attribute("ID")); // ascending IDs
            QVERIFY(!e->Attribute("editable") && !e->Attribute("icon_name"));
            previous = e->Attribute("ID");
        }
    }
}

void TestBuiltinModels::generationsDiffer()
{
    const auto v3 = Load(BT::KSTRN_3);
    const auto v4 = Load(BT::KSTRN_4);
    // These references point into v3 and v4, so both libraries are kept as locals until the test
    // ends.
    const auto& parallel3 = Model(v3, "Parallel").ports;
    const auto& parallel4 = Model(v4, "Parallel").ports;
    QCOMPARE(parallel3.size(), size_t(2));
    QCOMPARE(parallel3[0].name, std::string("failure_threshold"));
    QCOMPARE(parallel3[1].name, std::string("success_threshold"));
    QCOMPARE(parallel4.size(), size_t(2));
    QCOMPARE(parallel4[0].name, std::string("failure_count"));
    QCOMPARE(parallel4[1].default_value, std::string("-1"));

    for (const auto& port : Model(v3, "SetBlackboard").ports)
        QVERIFY(port.type_id.empty());
    QCOMPARE(
        Model(v4, "SetBlackboard").ports[1].type_id, std::string("BT::PortInfo::AnyTypeAllowed"));
    QVERIFY(v3.count("SequenceStar") && !v4.count("SequenceStar"));
    QVERIFY(v4.count("Script") && !v3.count("Script"));
    QVERIFY(Model(v3, "Delay").isSame(Model(v4, "Delay")));
}

void TestBuiltinModels::portsOfSomeModels()
{
    const auto v3 = Load(BT::KSTRN_3);
    const auto v4 = Load(BT::KSTRN_4);

    const auto& delay = Model(v4, "Delay");
    QCOMPARE(delay.type, BT::DECORATOR);
    QCOMPARE(delay.num_children, (sapla::Range { 1, 1 }));
    QCOMPARE(delay.ports.size(), size_t(1));
    QCOMPARE(delay.ports[0].type_id, std::string("unsigned int"));
    QCOMPARE(delay.ports[0].description, std::string("Tick the child after a few milliseconds"));

    const auto& loop = Model(v4, "LoopString");
    QCOMPARE(loop.ports.size(), size_t(3));
    QCOMPARE(loop.ports[0].default_value, std::string("SUCCESS"));
    QCOMPARE(loop.ports[1].direction, BT::OUTPUT);
    QCOMPARE(loop.ports[2].direction, BT::INOUT);
    // The type uses libstdc++'s names and is compared character by character, including the spaces
    // between closing brackets.
    QCOMPARE(loop.ports[2].type_id,
        std::string("std::shared_ptr<std::deque<std::__cxx11::basic_string<char, "
                    "std::char_traits<char>, std::allocator<char> >, "
                    "std::allocator<std::__cxx11::basic_string<char, "
                    "std::char_traits<char>, std::allocator<char> > > > >"));

    const auto& switch6 = Model(v3, "Switch6");
    QCOMPARE(switch6.type, BT::CONTROL);
    // The range is open at the top, from 1 to MAX, and not tied to the number in the name.
    QCOMPARE(switch6.num_children, (sapla::Range { 1, sapla::Range::MAX }));
    QCOMPARE(switch6.ports.size(), size_t(7));
    QCOMPARE(switch6.ports.back().name, std::string("variable"));

    QCOMPARE(Model(v4, "ScriptCondition").type, BT::CONDITION);
    QCOMPARE(Model(v3, "AlwaysSuccess").num_children, (sapla::Range { 0, 0 }));
    QCOMPARE(Model(v3, "ManualSelector").ports[0].default_value, std::string("0"));
    QCOMPARE(Model(v3, "SetBlackboard").ports[1].direction, BT::INOUT);
    QVERIFY(Model(v4, "Sleep").ports[0].description.empty());
}
