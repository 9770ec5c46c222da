#pragma once

#include <QGraphicsView>
#include <QPointF>

class QAction;

namespace QtNodes {

class BasicGraphicsScene;

/** The view of one graph scene: wheel zoom in steps, panning, grid, rubber band. */
class GraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    struct ScaleRange
    {
        double minimum = 0;
        double maximum = 0;
    };

    /** A view without a scene. */
    explicit GraphicsView(QWidget* parent = nullptr);
    /** A view of the scene, which it does not own. */
    GraphicsView(BasicGraphicsScene* scene, QWidget* parent = nullptr);

    GraphicsView(const GraphicsView&) = delete;
    GraphicsView& operator=(const GraphicsView&) = delete;

    /** Shows the scene and makes the clear and delete actions. */
    void setScene(BasicGraphicsScene* scene);

    QAction* clearSelectionAction() const { return _clearSelectionAction; }
    QAction* deleteSelectionAction() const { return _deleteSelectionAction; }

    /** Orders the values, clamps them to at least 0 and brings the zoom into the range. */
    void setScaleRange(double minimum = 0, double maximum = 0);
    void setScaleRange(ScaleRange range);
    void getScaleRange(double& minimum, double& maximum);

    /** The horizontal scale factor of the view transform. */
    double getScale() const;

    /** Fits and centres the scene's items. */
    void centerScene();

public Q_SLOTS:
    void scaleUp();
    void scaleDown();
    void setupScale(double scale);
    void onDeleteSelectedObjects();
    void onDuplicateSelectedObjects();
    void onCopySelectedObjects();
    void onPasteObjects();

Q_SIGNALS:
    void scaleChanged(double scale);
    void voidPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& r) override;

    /** The shown scene as a graph scene, or null. */
    BasicGraphicsScene* nodeScene();
    /** Where pasted nodes go: the scene point under the cursor, or at the view's centre. */
    QPointF scenePastePosition();

private:
    /** Below a readable zoom the widgets in the nodes are not painted, and repainting the
     *  bounding rectangle of the changes costs less than clipping every item to their exact
     *  region; at a readable zoom only the changed areas are repainted. */
    void followScale();

    void drawGrid(QPainter* painter, double gridStep, const QColor& color);
    void makeActions();

    QAction* _clearSelectionAction = nullptr;
    QAction* _deleteSelectionAction = nullptr;
    QPointF _clickPos;
    ScaleRange _scaleRange;
};

} // namespace QtNodes
