/*
 * Loads the trees of several files into one store and keeps any number of canvases open on them,
 * next to helpers that read a canvas and operate popup menus. Each tree is stored under the
 * absolute path of its file and its name, and open() builds the same key to find it again. The
 * canvases share one pair of hubs and one window.
 */
#include "files_fixture.h"

#include "fixtures.h"

#include <tinyxml2.h>

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

FilesFixture::FilesFixture(const QStringList& files)
{
    _data.setFormat(BT::KSTRN_4);
    for (const QString& file : files) {
        const QString filePath = path(file);
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* root = _data.openXMLFile(filePath, doc);
        QVERIFY(root);
        // The models element is optional: a file without it goes straight on to its trees.
        if (auto* models = root->FirstChildElement("TreeNodesModel"))
            QVERIFY(_data.loadModelFromXML(models, false, false));
        QMap<QString, sapla::TreeInstance::Ptr> trees;
        const bool read = _data.getTreesFromXml(root, trees);
        for (const auto& warning : _prompts.warnings)
            qWarning() << warning.title << warning.text;
        for (const QString& text : _prompts.wizardTexts)
            qWarning() << "model wizard for" << text;
        // A failure returns from the constructor at once, and the files after this one stay
        // unread.
        QVERIFY(read);
        for (auto it = trees.begin(); it != trees.end(); ++it) {
            it.value()->updateHash();
            _data.insertTree({ filePath, it.key() }, it.value());
        }
    }
}

FilesFixture::~FilesFixture()
{
    // Canvases go before the hubs they point to.
    _canvases.clear();
}

QString FilesFixture::path(const QString& file)
{
    // Constructor and open() both take the path from here, so their keys match.
    return QFileInfo(TestData(file)).absoluteFilePath();
}

GraphicsWidget* FilesFixture::open(const QString& file, const QString& treeName, ModeFlags flags)
{
    // The flags are set on the view hub that all canvases share, before the new canvas is built on
    // it.
    _views.setModeFlags(flags);
    auto canvas = std::make_unique<GraphicsWidget>(&_data.instance(), &_views, &_window);
    canvas->resize(900, 600);
    canvas->loadFromTree({ path(file), treeName });
    // The vector holds owning pointers, so canvases returned earlier keep their address when it
    // grows.
    _canvases.push_back(std::move(canvas));
    return _canvases.back().get();
}

// Takes the lowest matching id, so the order in which ids are listed does not matter: matches 7
// and 4 give 4.
QtNodes::NodeId NodeNamed(
    const QtNodes::BehaviorTreeInstanceGraphModel& model, const std::string& instanceName)
{
    QtNodes::NodeId found = QtNodes::InvalidNodeId;
    for (QtNodes::NodeId id : model.allNodeIds()) {
        if (model.getNodeInfo(id)->instance->instance_name == instanceName)
            found = std::min(found, id);
    }
    return found;
}

QString BranchText(const QtNodes::BehaviorTreeInstanceGraphModel& model, QtNodes::NodeId id)
{
    QString text = QString::fromStdString(model.getNodeInfo(id)->instance->instance_name);
    QStringList children;
    for (const auto& [child, pos] : model.getOrderedChildrenNodes(id, false))
        children << BranchText(model, child);
    return children.isEmpty() ? text : text + "(" + children.join(",") + ")";
}

PopupDriver::PopupDriver(std::function<void(QMenu*)> action)
    : _action(std::move(action))
{
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The cast gives null for no popup and for a popup that is not a menu, and polling goes
        // on.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && !_ran) {
            // Marked and stopped before the action runs, so an action that spins the event loop
            // cannot start itself again.
            _ran = true;
            timer->stop();
            _action(menu);
            return;
        }
        // At 10 ms a tick, waiting ends on tick 501, about five seconds after construction.
        if (++_ticks > 500) {
            timer->stop();
            if (menu)
                menu->close();
        }
    });
    timer->start();
}

QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Searches depth first: an entry's own text is compared before its submenu is entered, and the
// first exact match wins.
QAction* MenuAction(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction* inner = MenuAction(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}
