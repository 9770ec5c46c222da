// The node search bar in the main window's footer; the view hub runs the search.
#include "mainwindow.h"

#include "canvas/view_controller.h"
#include "ui_mainwindow.h"
#include "widgets/node_search_widget.h"

#include <QVBoxLayout>

#include <utility>

void MainWindow::activateSearch()
{
    // A second request while the bar is open reuses it, so there is one active bar at a time and
    // its signals are connected once.
    if (_active_search_widget) {
        _active_search_widget->activate();
        return;
    }
    auto* bar = new NodeSearchWidget();
    _active_search_widget = bar;
    ui->verticalLayout_footer->addWidget(bar);
    connect(bar, &NodeSearchWidget::searchRequested, _view_controller,
        [this, bar](const QString& text, SearchData::Type type) {
            SearchData data;
            data.type = type;
            data.text = text.toStdString();
            const SearchResults::Ptr results = _view_controller->searchNodes(data);
            // The bar counts from one while the index counts from zero: a current index of 2 is
            // passed on as 3, and -1 as 0.
            bar->setResults(results->nodes.size(), std::size_t(results->currentIndex + 1));
        });
    connect(
        bar, &NodeSearchWidget::navigateNextResult, _view_controller, [this, bar](bool inverse) {
            bar->setIndex(std::size_t(_view_controller->nextResults(inverse) + 1));
        });
    connect(bar, &NodeSearchWidget::closeRequested, this, &MainWindow::closeSearch);
    bar->show();
}

void MainWindow::closeSearch()
{
    // With the pointer already cleared by a first close, a repeated request ends here, and
    // activateSearch can build a new bar before the old one is destroyed.
    if (!_active_search_widget)
        return;
    // Usually the bar's own signal brings us here, so it must outlive this call.
    NodeSearchWidget* bar = std::exchange(_active_search_widget, nullptr);
    ui->verticalLayout_footer->removeWidget(bar);
    bar->hide();
    bar->deleteLater();
    _closing_search_widget = bar;
}

// Deletes at once instead of through the event loop, so it must not run inside a signal of the
// bar. Either pointer may be null, which delete ignores.
void MainWindow::deleteSearch()
{
    delete std::exchange(_active_search_widget, nullptr);
    delete _closing_search_widget;
}
