#pragma once

#include "sapla_types.h"

#include <QtNodes/internal/definitions.h>

#include <QList>
#include <QString>

#include <memory>

class QAction;
class QWidget;
class DataController;
class ViewController;

namespace sapla {
struct NodeInstance;
} // namespace sapla

/// One tool button that a mode asks the main window to show while it is current.
struct ButtonAction
{
    enum Section { Top = 0, Bottom = 1 };

    ButtonAction(int position, QString iconPath, QAction* action, bool general)
        : Position(static_cast<Section>(position))
        , IconPath(std::move(iconPath))
        , Action(action)
        , General(general)
    {
    }

    Section Position = Top;
    QString IconPath;
    QAction* Action = nullptr; // owned by the mode
    bool General = true; // left bar when true, tab-area overlay otherwise
};

/// The interface through which the main window drives a mode. Modes derive from QObject first
/// and are destroyed through it, hence no virtual destructor here.
class ModeAbstract
{
public:
    explicit ModeAbstract(DataController* dataController, ViewController* viewController)
        : _data_controller(dataController)
        , _view_controller(viewController)
    {
    }

    /** The mode's canvas switches, fixed by its constructor. */
    ModeFlags flags() const { return _flags; }

    /** The mode's name, stored under "APP::Mode". */
    virtual QString name() = 0;
    /** The resource path of the mode's icon. */
    virtual QString iconPath() = 0;
    /** Called once after the main window has placed the mode's panels. */
    virtual void init() { }
    /** Asked before the mode stops being current; false refuses. */
    virtual bool canExit(bool force) = 0;
    /** Empties the mode's own views. */
    virtual void clear() { }
    /** The mode's side panel: non-null, the same widget on every call. */
    virtual QWidget* leftPanel() = 0;
    /** The mode's right-hand panel, or null for none. */
    virtual QWidget* rightPanel() { return nullptr; }
    /** The page shown instead of the tab area while nothing is open, or null. */
    virtual QWidget* welcomeWidget() { return nullptr; }
    /** A widget for the footer strip under the tab area, or null. */
    virtual QWidget* footerWidget() { return nullptr; }
    /** Called last when the mode has become current. */
    virtual void prepareToShow() { }
    /** Called right after canExit agreed, before anything of the mode is removed. */
    virtual void prepareToHide() { }
    /** The tool buttons to show while the mode is current. */
    virtual QList<ButtonAction> buttonActions() { return {}; }
    /** Actions whose shortcuts work window-wide while the mode is current. */
    virtual QList<QAction*> shortcutActions() { return {}; }

protected:
    /** The mode's answer to a double-click on a node widget. */
    virtual void onConfigRequested(TreeID treeId, QtNodes::NodeId nodeId,
        std::shared_ptr<sapla::NodeInstance> instance, QtNodes::ClickedArea section, int index)
        = 0;

    DataController* _data_controller = nullptr;
    ViewController* _view_controller = nullptr;
    ModeFlags _flags = NoFlags;
};
