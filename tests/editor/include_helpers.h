#pragma once

#include "modal_driver.h"
#include "widgets/include_files_widget.h"
#include "widgets/project_widget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

/// The parts of an include editor, found by their names as a user finds them by sight.
struct IncludeParts
{
    IncludeFilesWidget* widget = nullptr;

    QTableWidget* table() const { return widget->findChild<QTableWidget*>("tableWidget"); }
    QToolButton* button(const char* name) const { return widget->findChild<QToolButton*>(name); }
    QToolButton* open() const { return button("toolButtonOpen"); }
    QToolButton* remove() const { return button("toolButtonRemove"); }
    QToolButton* add() const { return button("toolButtonAdd"); }
    QToolButton* browse() const { return button("toolButtonImport"); }
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts.append(table()->item(row, 0) ? table()->item(row, 0)->text() : QString());
        return texts;
    }
    /** Clicks a row as the user does; the table gets the focus as with a real click. */
    void clickRow(int row) const
    {
        QTableWidget* t = table();
        const QRect cell = t->visualItemRect(t->item(row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

/** The include editor the panel shows; null while it shows none. Editors it dropped are gone. */
inline IncludeFilesWidget* ShownIncludeEditor(ProjectWidget& panel)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* frame = panel.findChild<QWidget*>("frameOptions");
    if (!frame || frame->isHidden())
        return nullptr;
    return frame->findChild<IncludeFilesWidget*>();
}

/// One answer to the Browse dialog: the "Select as relative path" box set to `relative`, then
/// `path` typed into the file name and accepted; `ticked` receives the box's state as shown.
inline ModalDriver::Step ChooseInclude(
    const QString& path, bool relative, bool* ticked = nullptr, QString* caption = nullptr)
{
    return ModalDriver::on<QFileDialog>([=](QFileDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>();
        if (caption)
            *caption = dialog->windowTitle();
        if (!box) {
            dialog->reject();
            return;
        }
        if (ticked)
            *ticked = box->isChecked();
        box->setChecked(relative);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

inline ModalDriver::Step CancelInclude()
{
    return ModalDriver::on<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}
