/*
 * Stands in for a real mode in the window tests. Most overrides append their name to a public list
 * and then answer from public fields, so a test sets the answers beforehand and compares the list
 * afterwards. Tests that call these methods themselves add entries too.
 */
#pragma once

#include "mode_abstract.h"

#include <QAction>
#include <QLabel>
#include <QObject>
#include <QStringList>

/// A mode that records which of its operations the window called, in order.
class FakeMode : public QObject, public ModeAbstract
{
    Q_OBJECT

public:
    FakeMode(
        QString name, ModeFlags flags, DataController* data, ViewController* view, QObject* parent)
        : QObject(parent)
        , ModeAbstract(data, view)
        , _name(std::move(name))
        , _left(new QLabel(_name + " side panel"))
        , _welcome(new QLabel(_name + " welcome page"))
    {
        // The field is inherited, so it cannot be set in the initialiser list.
        _flags = flags;
        _welcome->setAlignment(Qt::AlignCenter);
    }

    // Not recorded, so asking for the name leaves the call list as it was.
    QString name() override { return _name; }
    QString iconPath() override { return {}; }
    void init() override { calls << "init"; }
    bool canExit(bool force) override
    {
        // The flag is written as a number: false gives "canExit(0)".
        calls << QString("canExit(%1)").arg(force);
        return allowExit;
    }
    QWidget* leftPanel() override
    {
        calls << "leftPanel";
        return _left;
    }
    QWidget* rightPanel() override
    {
        calls << "rightPanel";
        return right;
    }
    QWidget* welcomeWidget() override
    {
        calls << "welcomeWidget";
        // Null tells the window that this mode has no welcome page.
        return withWelcome ? _welcome : nullptr;
    }
    QWidget* footerWidget() override
    {
        calls << "footerWidget";
        return footer;
    }
    void prepareToShow() override { calls << "prepareToShow"; }
    void prepareToHide() override { calls << "prepareToHide"; }
    QList<ButtonAction> buttonActions() override
    {
        calls << "buttonActions";
        return buttons;
    }
    QList<QAction*> shortcutActions() override
    {
        calls << "shortcutActions";
        return shortcuts;
    }

    // Grows until a test clears it, which tests do to look at one step alone.
    QStringList calls;
    bool allowExit = true;
    bool withWelcome = true;
    // Null, as here and for the footer, means the mode offers no such widget.
    QWidget* right = nullptr;
    QWidget* footer = nullptr;
    QList<ButtonAction> buttons;
    QList<QAction*> shortcuts;

protected:
    void onConfigRequested(TreeID, QtNodes::NodeId, std::shared_ptr<sapla::NodeInstance>,
        QtNodes::ClickedArea, int) override
    {
    }

private:
    // Declared before the labels because members are initialised in this order and both label
    // texts use it.
    QString _name;
    QLabel* _left = nullptr;
    QLabel* _welcome = nullptr;
};
