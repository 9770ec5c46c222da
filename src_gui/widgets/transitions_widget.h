#pragma once

#include "plugin_host/settings_key.h"

#include <sapla2/bt_types.h>

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QModelIndex;
class QResizeEvent;
class QToolButton;
class TransitionsModel;

namespace Ui {
class TransitionsWidget;
}

namespace Keys {
inline const sapla::SettingsKey<bool> TransitionsHideIdle { "LogTransitions::hide_idle", false };
inline const sapla::SettingsKey<bool> TransitionsHidePrevious { "LogTransitions::hide_previous",
    false };
inline const sapla::SettingsKey<bool> TransitionsShowFullname { "LogTransitions::show_fullname",
    false };
inline const sapla::SettingsKey<bool> TransitionsFocusNode { "LogTransitions::focus_node", false };
inline const sapla::SettingsKey<bool> TransitionsOptionsOpen { "LogTransitions::options", false };
inline const sapla::SettingsKey<bool> TransitionsRangeOpen { "LogTransitions::range", false };
} // namespace Keys

/// Decides which rows of a TransitionsModel the table shows: IDLE hiding, the model's cut
/// range and the name filter words. Never sorts.
class TransitionsFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    TransitionsFilterModel(TransitionsModel* model, QObject* parent);

    void setHideIdleStatus(bool hide);
    /** Passes the window to the model and shows only its cut range while `enabled`. */
    void setTimeRange(bool enabled, Microseconds start, Microseconds duration);
    /** Applies a filter string of wanted and "-"unwanted words; an unchanged text is free. */
    void setFilter(QString text);

    bool hideIdle() const { return _hide_idle; }
    bool timeFilter() const { return _time_filter; }
    const QString& filter() const { return _filter; }

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

private:
    /** Filters every row again, the names' verdicts forgotten. */
    void refilter();
    bool nameAccepted(std::uint16_t uid) const;

    TransitionsModel* _model = nullptr;
    // The name filter's verdict per uid (kUnknown until a row of that uid is tested): a pass
    // over a large log tests each of its few thousand names once, not once per row.
    enum Verdict : std::int8_t { kUnknown = -1, kHidden = 0, kShown = 1 };
    mutable std::vector<Verdict> _verdicts;
    bool _hide_idle = false;
    QString _filter;
    QStringList _filter_in;
    QStringList _filter_out;
    bool _time_filter = false;
};

/// The transitions panel: a name filter, the table, a collapsible time range and preferences.
class TransitionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TransitionsWidget(QWidget* parent = nullptr);
    ~TransitionsWidget() override;

    /** Shows `model` (the widget disposes of the one it replaces); the times span the log. */
    void setModel(TransitionsModel* model, Microseconds startTime, Microseconds duration);
    /** Shows and applies a cut window chosen by the owner. */
    void setTimeRange(Microseconds start, Microseconds duration);
    /** True when the step buttons should skip transitions to IDLE. */
    bool skipIdle() const;
    /** Shows or hides the range tools and the focus option (the live log has neither). */
    void setInteractiveMode(bool interactive);
    void scrollToBottom();
    /** Empties the filter line (without applying it) and the shown model. */
    void clear();

    /** Wide enough to read a node name beside the time and both status columns. */
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TransitionsModel* model() const { return _table_model; }
    /** The label the table's header draws for `column` at its present width. */
    QString headerText(int column) const;
    /** The least width of a column that shows `text` whole in a cell. */
    int cellWidth(const QString& text) const;
    TransitionsFilterModel* proxy() const { return _proxy; }

public slots:
    void onPositionUpdated(Microseconds position, int transitionRow);
    void onRangeApplied();

signals:
    void seekRequested(Microseconds timestamp, std::optional<uint16_t> node_uid);
    void timeRangeChangeRequested(Microseconds start, Microseconds duration);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectControls();
    void readSettings();
    void installHeader();
    void fixRowHeight();
    void applyControls();
    int columnWidth(int column, const QStringList& texts) const;
    void updateTableModel();
    /** The fixed columns, `nameChars` of a name, the scroll bar and the frame. */
    int readableWidth(int nameChars) const;
    void applyFilter();
    void openFilterOptions();
    void onRowDoubleClicked(const QModelIndex& index);
    void onRangeReset();
    void setSection(QToolButton* button, QWidget* frame, bool open);
    void setSpinRanges();
    double totalSeconds() const;

    std::unique_ptr<Ui::TransitionsWidget> ui;
    TransitionsModel* _table_model = nullptr;
    TransitionsFilterModel* _proxy = nullptr;
    Microseconds _start_time { 0 };
    Microseconds _duration { 0 };
    Microseconds _current_time { 0 };
    Microseconds _start_time_total { 0 };
    Microseconds _duration_total { 0 };
    bool _interactive = true;
};
