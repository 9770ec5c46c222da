/*
 * Builds the window around two hubs, the data and view controllers, and hands both to a factory
 * that creates the modes. Signals from the hubs drive the visible page, the right pane and the
 * layout icon, while the buttons call back into the view controller. Accepted preferences and
 * start-up share one path, onSettingsUpdated(), which brings the stored settings into the window
 * and the data controller. Pane widths and window geometry are written on a successful close; the
 * constructor restores the geometry, and showEvent() the widths.
 */
#include "mainwindow.h"

#include "about_dialog.h"
#include "canvas/view_controller.h"
#include "data_controller.h"
#include "editor/editor_mode.h"
#include "hub_keys.h"
#include "monitor/monitor_mode.h"
#include "replay/log_replay_mode.h"
#include "theme.h"
#include "ui_mainwindow.h"
#include "utils/delayed_signal.h"
#include "widgets/preference_dialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

QList<MainWindow::ModeEntry> MainWindow::StandardModes(
    DataController* data, ViewController* view, MainWindow* window)
{
    // One line per mode, in the order of the left bar.
    QList<ModeEntry> modes;
    modes.append({ ModeSlot::Editor, new EditorMode(data, view, window) });
    modes.append({ ModeSlot::Monitor, new MonitorMode(data, view, window) });
    modes.append({ ModeSlot::Replay, new LogReplayMode(data, view, window) });
    return modes;
}

// The order matters: the factory needs both hubs, and the connections must exist before the first
// mode is selected, because onModeSelected() emits stateChanged to choose the visible page. The
// settings are applied while no mode is current, so the stored format is taken over without asking
// a mode.
MainWindow::MainWindow(QWidget* parent, ModeFactory modes)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // The style sheet first: set once the widgets exist, it would polish all of them again.
    UpdateStyle(true);
    ui->setupUi(this);
    ui->buttonReloadStyle->hide();
    ui->menubar->hide();
    // The menu bar is hidden: the window itself carries the shortcuts.
    addAction(ui->actionQuit);
    addAction(ui->actionSearch);

    _online_services = new OnlineServices(this);
    _online_services->start();

    if (const QByteArray geometry = MainWindowKeys::Geometry.read(); !geometry.isEmpty())
        restoreGeometry(geometry);
    if (const QByteArray state = MainWindowKeys::WindowState.read(); !state.isEmpty())
        restoreState(state);

    ui->buttonZoom->hide();
    ui->leftSplitter->setCollapsible(0, true);
    ui->leftSplitter->setCollapsible(2, true);
    setPreferencesRunner(RunPreferenceDialog);

    _data_controller = new DataController(this);
    _view_controller = new ViewController(_data_controller, this);
    // An empty factory gives a window without modes; the left-bar mode buttons then stay hidden.
    const QList<ModeEntry> entries
        = modes ? modes(_data_controller, _view_controller, this) : QList<ModeEntry> {};

    const std::map<ModeSlot, QToolButton*> slotButtons
        = { { ModeSlot::Editor, ui->toolButtonEditMode },
              { ModeSlot::Monitor, ui->toolButtonMonitorMode },
              { ModeSlot::Replay, ui->toolButtonLogMode } };
    for (const auto& [slot, button] : slotButtons)
        button->hide();
    for (const ModeEntry& entry : entries) {
        // at() throws for a slot that is not in the map, so a new ModeSlot needs its button there
        // too.
        QToolButton* button = slotButtons.at(entry.slot);
        button->show();
        _mode_buttons[entry.mode] = button;
        connect(button, &QToolButton::clicked, this,
            [this, mode = entry.mode] { onModeButtonClicked(mode); });
    }

    auto* tabLayout = new QVBoxLayout(ui->tabPage);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(_view_controller->graphicViews());

    initConnections();

    _view_controller->init();
    _data_controller->init();
    _view_controller->updateStyle(true);

    onSettingsUpdated();

    // The first mode (the editor) is current in any case; a remembered other mode takes over
    // when it is added.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // If the first mode is itself the remembered one, addMode() has already selected it and
        // the call below returns at once.
        addMode(entries[i].mode);
        if (i == 0)
            onModeSelected(entries[i].mode, false);
    }
}

MainWindow::~MainWindow()
{
    // Nothing in this body deletes the hubs, so they still exist while the search bar goes.
    deleteSearch();
    delete ui;
}

void MainWindow::openFile(const QString& filename)
{
    emit _view_controller->openFileRequested(filename);
}

void MainWindow::setPreferencesRunner(PreferencesRunner runner)
{
    _preferences = std::move(runner);
    ui->toolButtonPreferences->setVisible(static_cast<bool>(_preferences));
}

void MainWindow::initConnections()
{
    connect(ui->actionAboutBT, &QAction::triggered, this,
        [] { QDesktopServices::openUrl(QUrl(MainWindowKeys::DocumentationUrl.read())); });
    connect(ui->actionReportIssue, &QAction::triggered, this,
        [] { QDesktopServices::openUrl(QUrl(MainWindowKeys::IssuesUrl.read())); });
    // Visibility is settled here, once, whereas the address is read at each click: filling in an
    // empty setting later does not bring the menu entry back in this window.
    ui->actionAboutBT->setVisible(!MainWindowKeys::DocumentationUrl.read().isEmpty());
    ui->actionReportIssue->setVisible(!MainWindowKeys::IssuesUrl.read().isEmpty());
    connect(ui->actionAboutSapla, &QAction::triggered, this, &MainWindow::onAboutSapla);
    connect(ui->actionSearch, &QAction::triggered, this, &MainWindow::activateSearch);

    connect(ui->buttonZoom, &QToolButton::clicked, _view_controller,
        &ViewController::zoomHomeCurrentView);
    connect(
        ui->buttonLayout, &QToolButton::clicked, _view_controller, &ViewController::switchLayout);
    // clicked is emitted for the user's clicks but not by setChecked(), so onSettingsUpdated() can
    // set the button without starting a reorder.
    connect(ui->buttonCompact, &QToolButton::clicked, this, &MainWindow::onCompactClicked);
    connect(ui->toolButtonPreferences, &QToolButton::clicked, this,
        [this] { openPreferenceDialog(0); });
    connect(ui->toolButtonHelp, &QToolButton::clicked, this,
        [this] { popUpMenu(ui->toolButtonHelp, ui->menuHelp); });

    // Page 0 shows the welcome stack and page 1 is for a mode without a welcome widget;
    // onModeSelected() emits the one that fits.
    connect(_view_controller, &ViewController::stateChanged, this,
        [this](int page) { ui->mainStack->setCurrentIndex(page); });
    connect(_view_controller, &ViewController::rightPanelVisiblityChanged, ui->fSideRight,
        &QWidget::setVisible);
    connect(_view_controller, &ViewController::layoutChanged, this,
        [this, horizontal = QIcon(":/resources/icons_svg/tree_horizontal_green.svg"),
            vertical = QIcon(":/resources/icons_svg/tree_vertical_green.svg")](
            QtNodes::PortLayout layout) {
            ui->buttonLayout->setIcon(
                layout == QtNodes::PortLayout::Horizontal ? horizontal : vertical);
        });
    connect(_data_controller, &DataController::formatChangeRequested, this,
        &MainWindow::onFormatChangeRequested);
}

void MainWindow::popUpMenu(QAbstractButton* button, QMenu* menu)
{
    button->setChecked(true);
    // exec() returns once the menu is closed, so the button looks pressed for as long as the menu
    // is open.
    menu->exec(button->mapToGlobal(button->rect().topRight()));
    button->setChecked(false);
}

void MainWindow::onCompactClicked(bool checked)
{
    // Compact means ports hidden, hence the negation. The setting is stored before the signal, so
    // whoever reads it in response gets the new value.
    Keys::PortsShow.write(!checked);
    emit _view_controller->styleUpdated();
    // Events queued by the restyle, such as layout requests, are delivered before the views are
    // reordered.
    QCoreApplication::processEvents();
    _view_controller->reorderViews();
}

void MainWindow::on_buttonReloadStyle_clicked()
{
    _view_controller->updateStyle(false);
}

void MainWindow::onSettingsUpdated()
{
    ui->buttonCompact->setChecked(!Keys::PortsShow.read());
    // Only the two known generations; a damaged value falls back to the newest.
    const int stored = Keys::FormatGeneration.read();
    const auto format = stored == int(BT::KSTRN_3) ? BT::KSTRN_3 : BT::KSTRN_4;
    if (stored != int(format))
        Keys::FormatGeneration.write(int(format));
    onFormatChangeRequested(format);
}

void MainWindow::openPreferenceDialog(int first_tab)
{
    if (!_preferences)
        return;
    // A burst of live theme edits gives one restyle per 20 ms; a pending one is delivered when
    // the proxy goes away with this call.
    sapla::DelayedSignalProxy proxy(20);
    connect(&proxy, &sapla::DelayedSignalProxy::delayedSignal, _view_controller,
        [this] { _view_controller->updateStyle(true); });
    // The callback refers to the local proxy, so a runner must not keep it after returning. A
    // false result skips the settings update below.
    if (!_preferences(first_tab, [&proxy] { proxy.triggerSignal(); }))
        return;
    _view_controller->updateStyle(true);
    emit _view_controller->settingsUpdated();
    onSettingsUpdated();
}

void MainWindow::onAboutSapla()
{
    AboutDialog dialog;
    dialog.exec();
}

void MainWindow::showEvent(QShowEvent* event)
{
    const int side = MainWindowKeys::SplitterSize0.read();
    // A stored 0 is a left pane that was collapsed at the last close; the splitter is then left as
    // it is.
    if (side != 0) {
        // Until the user has chosen one, the right pane gets the width its panels ask for
        // (the transitions table's four columns), within the pane's limits.
        // (the transitions table's four columns), within the pane's limits, and the canvas
        // takes what is left: a smaller screen narrows the canvas rather than the panes.
        int centre = MainWindowKeys::SplitterSize1.read();
        int right = MainWindowKeys::SplitterSize2.read();
        // read() falls back to the default width when nothing is stored, so contains() is what
        // tells a chosen width from the default.
        if (!QSettings().contains(MainWindowKeys::SplitterSize2.key)) {
            // Asked of the panels themselves: the hidden pane's layout does not follow them.
            int wanted = 0;
            for (int i = 0; i < ui->stackedWidgetRight->count(); ++i)
                wanted = std::max(wanted, ui->stackedWidgetRight->widget(i)->sizeHint().width());
            const QMargins margins = ui->fSideRight->layout()->contentsMargins();
            wanted += margins.left() + margins.right() + 2 * ui->fSideRight->frameWidth();
            right = std::max(right,
                std::clamp(wanted, ui->fSideRight->minimumWidth(), ui->fSideRight->maximumWidth()));
            // Three panes have two handles between them. With a splitter 1600 wide, side 300,
            // right 400 and handles of 5, room is 1600 - 300 - 400 - 10 = 890, and the sizes
            // become 300, 890, 400. At a width of 700 room is -10, so centre keeps its stored
            // value and the splitter itself fits the sizes in.
            const int room
                = ui->leftSplitter->width() - side - right - 2 * ui->leftSplitter->handleWidth();
            if (room > 0)
                centre = room;
        }
        ui->leftSplitter->setSizes({ side, centre, right });
    }
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A refusal keeps the window open with nothing saved. Consent already takes down the mode's
    // buttons and shortcuts, so the close must go through after this point.
    if (!canSwitchMode(false)) {
        event->ignore();
        return;
    }
    deleteSearch();
    MainWindowKeys::Geometry.write(saveGeometry());
    // The version must match the one given to restoreState(), whose default is 0; a state with
    // another version is rejected.
    MainWindowKeys::WindowState.write(saveState(0));
    const QList<int> sizes = ui->leftSplitter->sizes();
    // value() yields 0 for a missing index instead of asserting.
    MainWindowKeys::SplitterSize0.write(sizes.value(0));
    MainWindowKeys::SplitterSize1.write(sizes.value(1));
    // A collapsed right pane keeps the width it had before.
    if (sizes.value(2) > 0)
        MainWindowKeys::SplitterSize2.write(sizes.value(2));
    event->accept();
}
