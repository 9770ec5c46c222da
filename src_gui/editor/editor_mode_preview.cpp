// Live XML preview windows, at most one per tree file.
#include "editor_mode.h"

#include "canvas/view_controller.h"
#include "widgets/project_widget.h"
#include "widgets/xml_preview_dialog.h"

#include <utility>

void EditorMode::onShowPreviewXML(QString filePath)
{
    if (XMLPreviewDialog* open = previewDialog(filePath)) {
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new XMLPreviewDialog(filePath, _panel_widget);
    dialog->onSetXML(QString::fromUtf8(saveTreeFileToXML(filePath)));
    _xml_dialogs[filePath] = dialog;

    // The window deletes itself when closed; here it is only forgotten, so it is never
    // destroyed twice. A window that is closed and a new one opened before the old one is gone
    // must not take the new one's entry with it.
    const auto forget = [this, filePath, dialog] {
        const auto entry = _xml_dialogs.find(filePath);
        if (entry != _xml_dialogs.end() && entry->second == dialog)
            _xml_dialogs.erase(entry);
    };
    connect(dialog, &XMLPreviewDialog::closedEvent, this, [this, forget, dialog] {
        forget();
        // A closed window waits for its deletion and listens to nothing more.
        disconnect(_project_widget, nullptr, dialog, nullptr);
        disconnect(_view_controller, nullptr, dialog, nullptr);
    });
    connect(dialog, &QObject::destroyed, this, forget);

    const auto refresh = [this, filePath, dialog] {
        dialog->onSetXML(QString::fromUtf8(saveTreeFileToXML(filePath)));
    };
    connect(_project_widget, &ProjectWidget::fileStateChanged, dialog,
        [filePath, refresh](const QString& changed) {
            if (changed == filePath)
                refresh();
        });
    connect(_project_widget, &ProjectWidget::fileRemoved, dialog,
        [filePath, dialog](const QString& removed) {
            if (removed == filePath)
                dialog->close();
        });
    connect(_view_controller, &ViewController::treeUpdated, dialog,
        [filePath, refresh](const TreeID& treeId) {
            if (treeId.filePath == filePath)
                refresh();
        });
    dialog->show();
}

XMLPreviewDialog* EditorMode::previewDialog(const QString& filePath) const
{
    const auto entry = _xml_dialogs.find(filePath);
    return entry != _xml_dialogs.end() ? entry->second : nullptr;
}

void EditorMode::refreshXMLPreview(const QString& filePath)
{
    if (XMLPreviewDialog* dialog = previewDialog(filePath))
        dialog->onSetXML(QString::fromUtf8(saveTreeFileToXML(filePath)));
}

void EditorMode::closeXMLPreviews()
{
    // Taken out first: each deletion reports back through `destroyed`.
    const auto dialogs = std::exchange(_xml_dialogs, {});
    for (const auto& [path, dialog] : dialogs)
        delete dialog;
}
