/*
 * Puts a behavior tree file into the data store and shows one of its trees on a canvas, so that
 * tests can compare the two sides. The constructor fills the store through ReadTreesFile and adds
 * one hand-made tree. After that, open() must run before anything that goes through model(), since
 * there is no canvas until then. Canvas and store are each written out as nested text, which lets
 * a test check an edit on the canvas and its arrival in the store with two string comparisons.
 */
#include "canvas_fixture.h"

#include "canvas/node_widget.h"
#include "stylesheet.h"
#include "theme.h"
#include "utils/tree_node_style.h"

#include <QTest>

#include <functional>

void ApplyTheme(const QString& name)
{
    // The program's own road: application style sheet, framework styles, tree colours.
    Keys::NodeEditorTheme.write(name);
    // UpdateStyle gets no theme name, so the name has to be written to the settings key before
    // this call.
    const AppliedStyle applied = UpdateStyle(true);
    QVERIFY2(applied.error.isEmpty(), qPrintable(applied.error));
    QtNodes::NodeWidget::SetThemeStylesheet(applied.theme, applied.json);
    // Proves that the colours really switched: "dark" must give orange, any other name darkorange.
    QCOMPARE(TreeNodeStyle::Global().param(BT::RunningColor),
        QString(name == "dark" ? "orange" : "darkorange"));
}

QStringList ReadTreesFile(DataController& data, const PromptRecorder& prompts, const QString& path)
{
    // The document owns the elements that root points to, so it has to live until the trees have
    // been read.
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = data.openXMLFile(path, doc);
    if (!root || !data.loadModelFromXML(root->FirstChildElement("TreeNodesModel"), false, false)) {
        qWarning() << "cannot read the models of" << path;
        return {};
    }
    TreeDocument document;
    // The result is kept and checked only after the warnings are printed, so a refused file still
    // shows its reasons in the log.
    document.treesRead = data.getTreesFromXml(root, document.trees);
    for (const auto& warning : prompts.warnings)
        qWarning() << warning.title << warning.text;
    if (!document.treesRead)
        return {};
    QStringList names;
    for (const TreeID& id : data.insertTrees(document, [&path](const QString& name) {
             return TreeID { path, name };
         }))
        names << id.treeName;
    return names;
}

CanvasFixture::CanvasFixture(BT::BTFormat format)
    : _path(TreesFile(format))
{
    _data.setFormat(format);
    // QVERIFY returns from the constructor on failure, so EmptyControl is then not added either.
    QVERIFY(!ReadTreesFile(_data, _prompts, _path).isEmpty());
    // The reader refuses a control node without children, but the canvas must still show one.
    auto empty = std::make_shared<sapla::TreeInstance>();
    empty->tree_name = "EmptyControl";
    empty->models_library = _data.modelLibrary();
    auto lonely = std::make_shared<sapla::NodeInstance>(empty->models_library->at("Sequence"));
    lonely->instance_name = "lonely";
    empty->nodes.push_back(lonely);
    empty->updateHash();
    _data.insertTree({ _path, "EmptyControl" }, empty);
}

// Members are destroyed in reverse order of declaration. The canvas is declared last and so goes
// before the window and the hubs it was given pointers to.
CanvasFixture::~CanvasFixture() = default;

GraphicsWidget* CanvasFixture::open(const QString& treeName, ModeFlags flags, PortLayout layout)
{
    // The old canvas goes first, so it never lives under the mode flags of the new one.
    _canvas.reset();
    _views.setModeFlags(flags);
    _canvas = std::make_unique<GraphicsWidget>(&_data.instance(), &_views, &_window);
    _canvas->graphModel()->setPortLayout(layout);
    _canvas->resize(900, 600);
    _canvas->loadFromTree({ _path, treeName });
    return _canvas.get();
}

sapla::TreeInstance::Ptr CanvasFixture::stored(const QString& treeName)
{
    return _data.findTree({ _path, treeName }, true);
}

// Needs an open canvas. It searches thisTreeNodeIds(), while NodeNamed in the files fixture goes
// through allNodeIds().
NodeId CanvasFixture::node(const std::string& instanceName) const
{
    for (NodeId id : model()->thisTreeNodeIds()) {
        if (model()->getNodeInfo(id)->instance->instance_name == instanceName)
            return id;
    }
    return QtNodes::InvalidNodeId;
}

// Recursion ends at nodes without children, so the branch must be free of cycles. A leaf gives
// "door", its parent "not(door)".
QString CanvasFixture::structureBelow(NodeId id) const
{
    QString text = QString::fromStdString(model()->getNodeInfo(id)->instance->instance_name);
    QStringList children;
    for (const auto& [child, pos] : model()->getOrderedChildrenNodes(id, true))
        children << structureBelow(child);
    return children.isEmpty() ? text : text + "(" + children.join(",") + ")";
}

QString CanvasFixture::canvasStructure() const
{
    return structureBelow(model()->getRootNodeId());
}

QString CanvasFixture::storedStructure(const QString& treeName)
{
    const auto tree = stored(treeName);
    if (!tree || tree->nodes.empty())
        return {};
    // A std::function, because the lambda has to call itself by name. Children are references that
    // the tree resolves with find().
    std::function<QString(const sapla::NodeInstance::Ptr&)> below
        = [&](const sapla::NodeInstance::Ptr& node) {
              QString text = QString::fromStdString(node->instance_name);
              QStringList children;
              for (const auto& ref : node->children)
                  children << below(tree->find(ref));
              return children.isEmpty() ? text : text + "(" + children.join(",") + ")";
          };
    return below(tree->nodes.front());
}
