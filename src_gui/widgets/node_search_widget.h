#pragma once

#include "sapla_types.h"

#include <QString>
#include <QWidget>

#include <cstddef>

namespace Ui {
class NodeSearchWidget;
} // namespace Ui

/// The one-line node search bar of the main window's footer. It only edits the query and shows
/// the counters; its host runs the search and steps through the hits.
class NodeSearchWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NodeSearchWidget(QWidget* parent = nullptr);
    ~NodeSearchWidget() override;

    /** Stores the number of hits and shows `index` (the current hit counted from 1, or 0). */
    void setResults(std::size_t found, std::size_t index);
    /** Shows "index/hits" with the stored number of hits. */
    void setIndex(std::size_t index);
    /** Brings an open bar forward again: focuses the filter field. */
    void activate();

signals:
    void searchRequested(const QString& text, SearchData::Type type);
    /** The next hit, or the previous one when `inverse` is true. */
    void navigateNextResult(bool inverse);
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSearch();
    void navigate(bool reverse);
    void updateSize();
    SearchData::Type selectedType() const;

    Ui::NodeSearchWidget* ui = nullptr;
    std::size_t _found_count = 0;
};
