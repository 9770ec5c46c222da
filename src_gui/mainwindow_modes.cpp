// Mode registration and switching of the main window, all through ModeAbstract.
#include "mainwindow.h"

#include "canvas/view_controller.h"
#include "data_controller.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariant>

namespace {

const QString CurrentModeStyle = "QToolButton{  background-color:#000000;  color:#009900;  "
                                 "border-left: 5px solid green; }\nQToolButton:hover{  "
                                 "background-color: #444444; }";
const QString OtherModeStyle = "QToolButton{  background-color: transparent; }\n"
                               "QToolButton:hover{  background-color: #444444; }";
// Here the highlight hangs on :checked, because popUpMenu() checks a menu button while its menu is
// open; the mode buttons get a whole different sheet instead.
const QString ModeToolStyle = "QToolButton {  background-color: transparent; }\n"
                              "QToolButton:hover {  background-color: #444444; }\n"
                              "QToolButton:checked {  background-color:#000000;  color:#009900; "
                              "border-left: 5px solid green; }\n";

/** Lets only the shown page of `stack` count for its least size: a stack is otherwise as large
    as its largest page, and the window's least size would add up the largest panel of every
    mode (too tall for a 1366 x 768 screen). */
void SizeByShownPage(QStackedWidget* stack)
{
    static const char* const kOwnPolicy = "pageSizePolicy";
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        // The page's own policy is noted on the first visit only. Later visits may find the
        // Ignored policy set below, and storing that would lose the original for good.
        if (!page->property(kOwnPolicy).isValid())
            page->setProperty(kOwnPolicy, QVariant::fromValue(page->sizePolicy()));
        // A stacked layout counts an Ignored page as zero in that direction, which leaves the
        // shown page to decide the size.
        page->setSizePolicy(page == stack->currentWidget()
                ? page->property(kOwnPolicy).value<QSizePolicy>()
                : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
}

// To be called again after a page is added or another becomes current, as addMode() and
// onModeSelected() do; otherwise the policies still fit the former page.
void SizeStacksByShownPages(const Ui::MainWindow& ui)
{
    for (QStackedWidget* stack :
        { ui.stackedWidgetSide, ui.stackedWidgetRight, ui.welcomeStack, ui.stackedWidgetFooter })
        SizeByShownPage(stack);
}

} // namespace

// The panels enter their stacks first, since selecting the mode at the end makes them current
// there. The right, welcome and footer widgets may be null; the left panel is used without a
// check.
void MainWindow::addMode(ModeAbstract* mode)
{
    ui->stackedWidgetSide->addWidget(mode->leftPanel());
    if (QWidget* right = mode->rightPanel())
        ui->stackedWidgetRight->addWidget(right);
    if (QWidget* welcome = mode->welcomeWidget())
        ui->welcomeStack->addWidget(welcome);
    if (QWidget* footer = mode->footerWidget())
        ui->stackedWidgetFooter->addWidget(footer);
    SizeStacksByShownPages(*ui);
    mode->init();
    const QString remembered = MainWindowKeys::Mode.read();
    if (!remembered.isEmpty() && remembered == mode->name())
        onModeSelected(mode, false);
}

QAbstractButton* MainWindow::addModeButton(const ButtonAction& buttonAction)
{
    QAction* action = buttonAction.Action;
    auto* button = new QToolButton(ui->leftButtonsWidget);
    button->setObjectName(action->text());
    button->setToolTip(action->toolTip());
    button->setFixedSize(60, 40);
    button->setIcon(QIcon(buttonAction.IconPath));
    button->setIconSize(QSize(32, 32));
    button->setStyleSheet(ModeToolStyle);
    // Disabling the action hides its button rather than greying it out.
    connect(action, &QAction::enabledChanged, button, &QWidget::setVisible);
    if (QMenu* menu = action->menu()) {
        // Without this, the setChecked() calls in popUpMenu() would have no effect.
        button->setCheckable(true);
        connect(
            button, &QToolButton::clicked, this, [this, button, menu] { popUpMenu(button, menu); });
    } else {
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    }
    if (buttonAction.General) {
        // With the spacer at index 3, a top button goes in at 3 and pushes the spacer to 4, so the
        // next top button lands below it. Bottom buttons each go in right behind the spacer, so a
        // later one stands above an earlier one.
        const int spacer = ui->leftButtonsLayout->indexOf(ui->leftButtonsSpacer);
        const int at = spacer + (buttonAction.Position == ButtonAction::Bottom ? 1 : 0);
        ui->leftButtonsLayout->insertWidget(at, button);
    } else {
        _view_controller->addButtonToOverlay(button);
    }
    return button;
}

// More than a question: on true the current mode has been told to hide and has lost its shortcuts
// and buttons, though _current_mode still points to it. The caller must go on to select another
// mode or close. On false nothing here has been changed.
bool MainWindow::canSwitchMode(bool force)
{
    if (!_current_mode)
        return true;
    if (!_current_mode->canExit(force))
        return false;
    _current_mode->prepareToHide();
    for (QAction* action : _current_mode->shortcutActions())
        removeAction(action);
    qDeleteAll(_current_buttons);
    _current_buttons.clear();
    return true;
}

void MainWindow::styleModeButtons()
{
    for (const auto& [mode, button] : _mode_buttons) {
        const bool current = mode == _current_mode;
        button->setIconSize(current ? QSize(34, 34) : QSize(28, 28));
        button->setStyleSheet(current ? CurrentModeStyle : OtherModeStyle);
    }
}

void MainWindow::onModeSelected(ModeAbstract* mode, bool force)
{
    // canSwitchMode() stands last because it dismantles the current mode; asked earlier, choosing
    // the mode already shown would strip its buttons.
    if (!mode || mode == _current_mode || !canSwitchMode(force))
        return;
    _current_mode = mode;
    _current_buttons.clear();
    // Compares with _current_mode, so it has to follow the assignment.
    styleModeButtons();
    // Each switch starts with the right pane hidden; rightPanelVisiblityChanged can show it again.
    ui->fSideRight->hide();

    for (QAction* action : mode->shortcutActions())
        addAction(action);
    for (const ButtonAction& record : mode->buttonActions())
        _current_buttons.append(addModeButton(record));
    _view_controller->setModeFlags(mode->flags());

    if (QWidget* welcome = mode->welcomeWidget()) {
        ui->welcomeStack->setCurrentWidget(welcome);
        emit _view_controller->stateChanged(0);
    } else {
        emit _view_controller->stateChanged(1);
    }
    if (QWidget* footer = mode->footerWidget()) {
        ui->stackedWidgetFooter->setCurrentWidget(footer);
        ui->stackedWidgetFooter->show();
    } else {
        ui->stackedWidgetFooter->hide();
    }
    if (QWidget* right = mode->rightPanel())
        ui->stackedWidgetRight->setCurrentWidget(right);
    ui->stackedWidgetSide->setCurrentWidget(mode->leftPanel());
    // Needs the final current page of each stack, so it comes after the last setCurrentWidget().
    SizeStacksByShownPages(*ui);
    // Last, so that the mode finds its panels, buttons and flags in place.
    mode->prepareToShow();
}

void MainWindow::onModeButtonClicked(ModeAbstract* mode)
{
    onModeSelected(mode, false);
    // Stores the mode that is current now, not the one clicked: after a refused switch the old
    // name stays remembered.
    if (_current_mode)
        MainWindowKeys::Mode.write(_current_mode->name());
}

void MainWindow::onFormatChangeRequested(BT::BTFormat format)
{
    if (format == _data_controller->format())
        return;
    // A mode that holds work of the old generation must agree to let it go.
    if (!_current_mode || _current_mode->canExit(false))
        _data_controller->setFormat(format);
    // Written from the controller, not from the request: if KSTRN_3 is asked for while KSTRN_4 is
    // in use and the mode refuses, the setting returns to KSTRN_4.
    Keys::FormatGeneration.write(int(_data_controller->format()));
    updateWindowTitle();
}

void MainWindow::updateWindowTitle()
{
    setWindowTitle(
        _data_controller->format() == BT::KSTRN_3 ? "Sapla 2 (V3 Compatibility)" : "Sapla 2");
}
