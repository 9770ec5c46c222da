// The monitor mode's road of the executed tree: the connection, the tree document, the status
// polls, and the hooks set on the tree's nodes.
#include "monitor_mode.h"

#include "data_controller.h"
#include "monitor/hooks_file.h"
#include "monitor/hooks_manager.h"
#include "monitor/widgets/hook_decoration.h"
#include "monitor/widgets/hooks_widget.h"
#include "monitor/widgets/node_hook_config.h"
#include "monitor/widgets/zmq_connection_widget.h"
#include "ui_monitor_side_panel.h"
#include "widgets/trees_widget.h"

#include <QPushButton>

using sapla::Monitor::Hook;

namespace {

const QString kNotFound = QStringLiteral("not found.");

sapla::Expected<BT::NodeStatus> Lookup(const BT::NodeStatusMap& map, sapla::UID uid)
{
    const auto it = map.find(static_cast<std::uint16_t>(uid & 0xFFFFu));
    if (it == map.end())
        return sapla::Unexpected(kNotFound.toStdString());
    return it->second;
}

} // namespace

// ---- Connection ----

void MonitorMode::onConnected()
{
    const int generation = ++_connection_generation;
    auto* client = ZMQCommunicationManager::Instance();
    clear();
    const bool loaded = loadZMQTree(client->getTreeXML().toUtf8());
    // The boxes of a refused document run an event loop: a newer connection, or the end of this
    // one, may have been handled meanwhile, and this load is then stale.
    if (generation != _connection_generation || !client->isConnected())
        return;
    if (!loaded) {
        // Through the panel, so that its button and fields show the end of the connection.
        _zmq_connection->stop();
        return;
    }
    ui_left_panel->buttonLog->setEnabled(true);
    ui_left_panel->buttonRecord->setEnabled(true);
    emit _view_controller->stateChanged(1);
    _view_controller->zoomHomeCurrentView();
    // Trees of generation 3 take no hooks: the panel is disabled and none are sent.
    if (_data_controller->format() != BT::KSTRN_3) {
        HooksManager* hooks = HooksManager::Instance();
        hooks->loadHooks(hooks->getHooks());
    }
}

void MonitorMode::onDisconnected()
{
    ++_connection_generation;
    resetCaptureButtons();
}

bool MonitorMode::loadZMQTree(const QByteArray& xml)
{
    const sapla::Expected<TreeDocument> document
        = _data_controller->loadTreeDocument(xml, ModelMerge::Force);
    if (!document || !document->treesRead)
        return false;
    const QString address = ZMQCommunicationManager::Instance()->getConnectionAddress();
    _data_controller->insertTrees(*document, [&address](const QString& name) {
        return TreeID { address + "/" + name, name };
    });
    addTreeItems(address, document->trees);

    const bool generation4 = _data_controller->format() != BT::KSTRN_3;
    _monitor_trees->setCheckboxesVisible(generation4);
    _hooks_widget->setEnabled(generation4);
    return true;
}

void MonitorMode::addTreeItems(
    const QString& rootAddress, const QMap<QString, sapla::TreeInstance::Ptr>& trees)
{
    _monitor_trees->addRoot(rootAddress);
    const TreeHierarchyResult hierarchy = DataController::buildTreeHierarchy(trees);
    for (const TreeWidgetInfo& row : hierarchy.trees)
        _monitor_trees->addTree(row.displayName, row.treeKey, row.parentKey);
    if (!hierarchy.mainTreeKey.isEmpty())
        emit treeShowRequested(
            TreeID { rootAddress + "/" + hierarchy.mainTreeKey, hierarchy.mainTreeKey });
}

// ---- Statuses ----

void MonitorMode::onStatusReady(const BT::NodeStatusMap& statusMap)
{
    _status_map = statusMap;
    for (auto& [uid, status] : _status_map) {
        switch (status) {
        case BT::RUNNING:
        case BT::SUCCESS:
        case BT::FAILURE:
            _last_states_map[uid] = status;
            break;
        case BT::IDLE_FROM_RUNNING:
        case BT::IDLE_FROM_SUCCESS:
        case BT::IDLE_FROM_FAILURE:
            _last_states_map[uid] = static_cast<BT::NodeStatus>(status - 10);
            status = BT::IDLE;
            break;
        default:
            break;
        }
    }
    _data_controller->instance().onStatusChange(statusMap);
    emit _view_controller->statusReady(statusMap);
}

sapla::Expected<BT::NodeStatus> MonitorMode::currentState(sapla::UID uid) const
{
    return Lookup(_status_map, uid);
}

sapla::Expected<BT::NodeStatus> MonitorMode::lastActualState(sapla::UID uid) const
{
    return Lookup(_last_states_map, uid);
}

// ---- Hooks ----

void MonitorMode::onHookAdded(sapla::UID uid)
{
    const auto node = _data_controller->getNodeWithUID(uid);
    if (!node)
        return;
    _hooks_widget->addHook(*HooksManager::Instance()->getHook(uid, Hook::PRE), node->first.treeName,
        QString::fromStdString(node->second));
}

void MonitorMode::updateHook(sapla::UID uid)
{
    // Without a registered hook the default one is of no mode: the decoration goes.
    const HookDecoration decoration
        = HookDecoration::of(*HooksManager::Instance()->getHook(uid, Hook::PRE));
    emit _view_controller->nodeDecorationUpdated(uid, decoration.iconPath, decoration.toolTip);
}

void MonitorMode::onConfigRequested(TreeID, QtNodes::NodeId,
    std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea, int)
{
    // Trees of generation 3 take no hooks (the panel is disabled too).
    if (!instance || _data_controller->format() == BT::KSTRN_3)
        return;
    HooksManager* hooks = HooksManager::Instance();
    const Hook::Ptr hook = hooks->getHook(instance->uid, Hook::PRE);
    NodeHookConfig dialog(hook, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (hook->mode == Hook::UNDEFINED)
        hooks->removeHook(instance->uid);
    else
        hooks->addHook(hook);
}

void MonitorMode::onSaveHooksRequested(QString saveFilePath)
{
    HooksFile::save(saveFilePath, *HooksManager::Instance(), *_data_controller, _left_panel);
}

void MonitorMode::onLoadHooksRequested(QString loadFilePath)
{
    HooksFile::load(
        loadFilePath, *HooksManager::Instance(),
        [this](const Hook::Ptr& hook, const QString& treeName, const QString& nodeName) {
            _hooks_widget->addHook(*hook, treeName, nodeName);
        },
        _left_panel);
}
