#pragma once

#include "mode_abstract.h"
#include "plugin_host/settings_key.h"
#include "utils/online_services.h"

#include <sapla2/bt_types.h>

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class DataController;
class NodeSearchWidget;
class QAbstractButton;
class QMenu;
class QToolButton;
class ViewController;

namespace Ui {
class MainWindow;
} // namespace Ui

namespace MainWindowKeys {
/// Deployment values of the help menu and the About box; empty ones are left out.
inline const sapla::SettingsKey<QString> DocumentationUrl { "Online::documentation_url", {} };
inline const sapla::SettingsKey<QString> IssuesUrl { "Online::issues_url", {} };
inline const sapla::SettingsKey<QString> ContactAddress { "Online::contact_address", {} };
inline const sapla::SettingsKey<QString> Mode { "APP::Mode", {} };
inline const sapla::SettingsKey<QByteArray> Geometry { "MainWindow::geometry", {} };
inline const sapla::SettingsKey<QByteArray> WindowState { "MainWindow::windowState", {} };
inline const sapla::SettingsKey<int> SplitterSize0 { "MainWindow::splitterSize::0", 300 };
inline const sapla::SettingsKey<int> SplitterSize1 { "MainWindow::splitterSize::1", 900 };
inline const sapla::SettingsKey<int> SplitterSize2 { "MainWindow::splitterSize::2", 300 };
} // namespace MainWindowKeys

/// The program's only top-level window: it builds the two hubs and the modes, and switches
/// between the modes through `ModeAbstract` alone.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// The left-bar places of the modes, in the order in which they are added.
    enum class ModeSlot { Editor, Monitor, Replay };
    struct ModeEntry
    {
        ModeSlot slot;
        ModeAbstract* mode; ///< a QObject child of the window
    };
    /// Creates the modes on the two hubs, each a Qt child of the window.
    using ModeFactory
        = std::function<QList<ModeEntry>(DataController*, ViewController*, MainWindow* window)>;
    /// Runs the preferences dialog at a tab; `themeChanged` is called on each live theme edit.
    /// Returns true when the dialog was accepted.
    using PreferencesRunner
        = std::function<bool(int tab, const std::function<void()>& themeChanged)>;

    /** The program's own modes. */
    static QList<ModeEntry> StandardModes(
        DataController* data, ViewController* view, MainWindow* window);

    explicit MainWindow(QWidget* parent = nullptr, ModeFactory modes = StandardModes);
    ~MainWindow() override;

    /** Hands a file to whichever mode opens files (the editor). */
    void openFile(const QString& filename);

    /** Replaces the preferences dialog; without one the preferences button is hidden. */
    void setPreferencesRunner(PreferencesRunner runner);

    ModeAbstract* currentMode() const { return _current_mode; }
    DataController* dataController() const { return _data_controller; }
    ViewController* viewController() const { return _view_controller; }
    OnlineServices* onlineServices() const { return _online_services; }

public slots:
    void showEvent(QShowEvent* event) override;
    void on_buttonReloadStyle_clicked();
    void onSettingsUpdated();
    void onAboutSapla();
    void onModeSelected(ModeAbstract* mode, bool force = false);
    void onFormatChangeRequested(BT::BTFormat format);
    /** Opens the node search bar in the footer, or focuses it when it is open. */
    void activateSearch();
    /** Closes the search bar; it goes once control is back in the event loop. */
    void closeSearch();

    /** The open search bar, or null. */
    NodeSearchWidget* searchWidget() const { return _active_search_widget; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initConnections();
    void openPreferenceDialog(int first_tab);
    bool canSwitchMode(bool force);
    void addMode(ModeAbstract* mode);
    void updateWindowTitle();
    QAbstractButton* addModeButton(const ButtonAction& buttonAction);
    void onModeButtonClicked(ModeAbstract* mode);
    void onCompactClicked(bool checked);
    void popUpMenu(QAbstractButton* button, QMenu* menu);
    void styleModeButtons();
    /** Destroys the search bar now, also one whose deferred deletion is pending. */
    void deleteSearch();

    Ui::MainWindow* ui = nullptr;
    ViewController* _view_controller = nullptr;
    DataController* _data_controller = nullptr;
    OnlineServices* _online_services = nullptr;
    ModeAbstract* _current_mode = nullptr;
    QList<QAbstractButton*> _current_buttons;
    std::map<ModeAbstract*, QToolButton*> _mode_buttons;
    PreferencesRunner _preferences;
    NodeSearchWidget* _active_search_widget = nullptr;
    // A closed bar waits for the event loop; the window may go first and must delete it while
    // the hubs still live (its destructor runs one last, empty search).
    QPointer<NodeSearchWidget> _closing_search_widget;
};
