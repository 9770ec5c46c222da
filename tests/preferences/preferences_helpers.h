#pragma once

#include "modal_driver.h"
#include "plugin_host/preference_keys.h"
#include "stylesheet.h"
#include "utils/tree_node_style.h"
#include "widgets/color_selector_widget.h"
#include "widgets/preference_dialog.h"
#include "widgets/theme_editor_widget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>

namespace prefs_test {

/** The named child of `parent`; fails the test when there is none. */
template <typename T> T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

/** Presses a button of the dialog's button box, as the user would. */
inline void Press(const QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

/** An empty settings store. */
inline void ClearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

inline QJsonObject Object(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

/** A colour member of a theme document, as text. */
inline QString Member(const QString& json, const char* object, const char* key)
{
    return Object(json)
        .value(QLatin1String(object))
        .toObject()
        .value(QLatin1String(key))
        .toString();
}

inline QString StoredTheme()
{
    return Keys::NodeEditorTheme.read();
}

inline QString StoredCustom()
{
    return Keys::UserCustomStyle.read();
}

/** A step for the modal dialog titled `title`; the action runs from the event loop, so that a
    dialog it opens can be driven by the next step. */
inline ModalDriver::Step OnDialog(const QString& title, std::function<void(QDialog*)> action)
{
    return [title, action](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || dialog->windowTitle() != title)
            return false;
        QTimer::singleShot(0, dialog, [action, dialog] { action(dialog); });
        return true;
    };
}

/** The theme editor of an open "Customize Theme" dialog. */
inline ThemeEditorWidget* Editor(QDialog* dialog)
{
    return dialog->findChild<ThemeEditorWidget*>();
}

inline ColorSelectorWidget* Swatch(QWidget* editor, const char* name)
{
    return Child<ColorSelectorWidget>(*editor, name);
}

/** Types a path into the live file dialog and accepts it, as a user would. */
inline ModalDriver::Step ChooseFile(const QString& path)
{
    return ModalDriver::on<QFileDialog>([path](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

} // namespace prefs_test
