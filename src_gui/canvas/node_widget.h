#pragma once

#include "hub_keys.h"
#include "sapla_types.h"

#include <sapla2/bt_types.h>
#include <sapla2/models.h>
#include <sapla2/tree.h>

#include <QCompleter>
#include <QJsonObject>
#include <QMap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSvgRenderer;
class QTextEdit;
class QVBoxLayout;
class PortEdit;

namespace QtNodes {

/// Resource folder of the model icons.
inline const QString modelIconsFolder = QStringLiteral(":/resources/model_icons/");

/** Gives a label that shows a name room below its text, so that underscores stay visible. */
void KeepUnderscoresVisible(QLabel* label);

/// What a node widget's size depends on beyond its node: the theme and the display settings.
struct NodeWidgetStyle
{
    QString theme;
    bool showPorts = true;
    bool splitPorts = true;
    bool splitAdaptive = true;
    bool showPrepost = true;
    int format = 4;
    size_t sheet = 0; // hash of the theme's style sheet

    /** The settings as a node widget built now reads them. */
    static NodeWidgetStyle Current();
    bool operator==(const NodeWidgetStyle&) const = default;
};

class NodeWidget;

/// The sizes node widgets would have, found without building them: one measuring widget per
/// model and style takes each node's texts, and the sizes are kept per everything they depend
/// on. GUI thread only; its widgets go with it.
class NodeWidgetMeasures
{
public:
    NodeWidgetMeasures();
    ~NodeWidgetMeasures();
    NodeWidgetMeasures(const NodeWidgetMeasures&) = delete;
    NodeWidgetMeasures& operator=(const NodeWidgetMeasures&) = delete;

    /** The size a widget built now for the node (with that decoration, its expand button
     *  shown expanded or not) has under `style`. */
    QSize sizeFor(const sapla::NodeInstance& instance, const QString& decoration, bool expanded,
        const NodeWidgetStyle& style);

private:
    struct Measurer;
    // Each measurer holds its model alive: the model's address stays its own.
    std::unordered_map<const sapla::NodeModel*, std::unique_ptr<Measurer>> _measurers;
    NodeWidgetStyle _style;
    bool _known = false;
};

/// The widget inside every node of a tree canvas: header (model, name, icons), condition rows,
/// editable port rows and, for SubTree nodes, autoremap and expand. It edits the graph model's
/// copy of the node in place and announces edits with changed() and undoableChange().
class NodeWidget : public QWidget
{
    Q_OBJECT

public:
    struct PortWidgets
    {
        QLabel* direction = nullptr;
        QLabel* name = nullptr;
        PortEdit* value = nullptr;
    };

    struct ConditionWidgetsRow
    {
        ConditionWidgetsRow(QString name, QString code, QWidget* parent);

        QLabel* name = nullptr;
        QLabel* value = nullptr;
        bool splitted = false;
    };

    NodeWidget(sapla::NodeInstance::Ptr instance, QWidget* parent = nullptr);
    ~NodeWidget() override;

    /** Sets the decoration (SVG path, empty removes it); true when the path changed. */
    bool setDecoration(const QString& iconPath, const QString& tooltip);
    /** Shows the expand button as expanded or not, without asking for anything. */
    void expand(bool expanded);
    /** Read-only or editable; the "Root" node stays locked. */
    void lock(bool locked);
    /** Marks the port editors holding the blackboard key `text`; how many are marked. */
    int highlightPorts(QString text);
    bool isSubTree() const;

    QJsonObject saveState();
    /** Writes a saved state into the instance and rebuilds; emits changed(). */
    void loadState(const QJsonObject& state);

    /** The state saveState() gives for a widget of that node, without one. */
    static QJsonObject StateOf(const sapla::NodeInstance& instance);
    /** Writes a saved state into the node as loadState() does. */
    static void WriteState(sapla::NodeInstance& instance, const QJsonObject& state);
    /** How many port editors highlightPorts(text) would mark in a widget of that node. */
    static int HighlightCount(const sapla::NodeInstance& instance, const QString& text);
    /** Registers the style sheet that node widgets use under `theme`. */
    static void SetThemeStylesheet(const QString& theme, const QString& themeJson);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QMap<QString, QString> embeddedStylesheets;

signals:
    void changed();
    void undoableChange();
    void expandRequested(bool expand);
    void configRequested(QtNodes::ClickedArea section, int index);
    void openCorrespondingSubtree();
    void highlightPortsRequested(QString text);
    void selectNodeRequested(bool keepCurrentSelection);
    void showCompleter(QCompleter* completer, QRect rect);

public slots:
    void onStyleUpdated();
    void onInstanceUpdated();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class NodeWidgetMeasures;

    const sapla::NodeModel& model() const;
    void setupHeaderSection();
    void updateHeaderSection();
    void updatePortsSection();
    void modifyPort(int row, const sapla::PortModel& port, const QString& value);
    void cleanupPortSection();
    void onLineEditTextSet(const QString& text, QTextEdit* edit, BT::PortDirection direction);
    void onLineEditResized(QString text, QTextEdit* edit);
    void onValueCommitted(int row);
    void changeStyle(bool resize);
    void requestConfigAt(const QPoint& pos);
    void updateConditionSections();
    void updateConditionRows(std::vector<ConditionWidgetsRow>& rows,
        const std::array<sapla::NodeAttribute, 4>& attributes);
    void updateConditionSectionsLayout();
    void updateSubtreeSection();
    void updateSize();
    void rebuildFromInstance();
    /** Takes the node's texts as a widget built for it would, for measuring. */
    QSize measure(const sapla::NodeInstance& instance, const QString& decoration, bool expanded);

    QWidget* _header_section = nullptr;
    QWidget* _pre_section = nullptr;
    QWidget* _ports_section = nullptr;
    QWidget* _subtree_section = nullptr;
    QWidget* _post_section = nullptr;
    QVBoxLayout* _header_layout = nullptr;
    QGridLayout* _pre_layout = nullptr;
    QGridLayout* _ports_layout = nullptr;
    QHBoxLayout* _subtree_layout = nullptr;
    QGridLayout* _post_layout = nullptr;
    sapla::NodeInstance::Ptr _instance;
    QLabel* _type_label = nullptr;
    QLabel* _name_label = nullptr;
    QPushButton* _comment_button = nullptr;
    QWidget* _comment_icon = nullptr;
    QWidget* _decoration_icon = nullptr;
    QWidget* _model_icon = nullptr;
    QString _model_icon_filename;
    QString _decoration_icon_filename;
    QString _decoration_tooltip;
    QCheckBox* _subtree_autoremap = nullptr;
    QPushButton* _expand_button = nullptr;
    QSvgRenderer* _model_rendered = nullptr;
    QSvgRenderer* _comment_rendered = nullptr;
    QSvgRenderer* _decoration_rendered = nullptr;
    bool _style_show_ports = true;
    bool _style_split_ports = false;
    bool _style_split_adaptive = false;
    bool _style_show_prepost = true;
    qint64 _prev_click_time = 0;
    std::vector<PortWidgets> _ports_widgets;
    std::vector<ConditionWidgetsRow> _pre_widgets;
    std::vector<ConditionWidgetsRow> _post_widgets;
    QCompleter* _completer = nullptr;
    QString _previous_theme;
    // Set while the constructor builds the sections: their sizes are settled once at its end.
    bool _building = true;
    // A measuring widget: never shown, no pictures drawn.
    bool _measuring = false;
};

} // namespace QtNodes
