/*
 * Fills a set of callbacks with real dialogs, so that code needing a warning, a file path or a
 * colour calls through the set instead of opening windows itself.
 */
#include "query_builder_prompts.h"

#include "utils/utils.h"

#include <QColorDialog>
#include <QMessageBox>

QueryBuilderPrompts QueryBuilderPrompts::Interactive()
{
    QueryBuilderPrompts prompts;
    prompts.warning = [](QWidget* parent, const QString& title, const QString& text) {
        // Plain text: file content and paths must not be read as markup.
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    prompts.openPath = [](QWidget* parent, const QString& caption, const QString& filter,
                           const QString& settingsKey) {
        return LoadFileDialog(parent, caption, filter, settingsKey);
    };
    prompts.savePath = [](QWidget* parent, const QString& caption, const QString& filter,
                           const QString& settingsKey, const QString& suffix) {
        return SaveFileDialog(parent, caption, filter, settingsKey, suffix);
    };
    prompts.color = [](const QColor& initial) -> std::optional<QColor> {
        // No parent, default options: the colour comes without an alpha channel.
        QColorDialog dialog(initial, nullptr);
        // exec() blocks in its own event loop until the dialog closes. Cancelling gives no value,
        // which lets the caller tell it from accepting the initial colour unchanged.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedColor();
    };
    return prompts;
}
