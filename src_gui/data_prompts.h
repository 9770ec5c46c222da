#pragma once

#include <sapla2/models.h>

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

/// The modal questions of the data hub, each a replaceable function so that a caller without a
/// user (a test, a script) can answer them. `Interactive()` runs the real boxes and dialogs.
struct DataPrompts
{
    /// The choices of the format-generation box.
    enum class FormatAnswer { Continue, Switch, Cancel };
    /// The outcome of the model comparison dialog.
    enum class CompareAnswer { KeepCurrent, TakeNew, Rejected };

    /// What the format-generation box shows.
    struct FormatQuestion
    {
        QString title;
        QString text;
        QString switchText; ///< the text of the button that switches the generation
        bool offerContinue = false; ///< a "Continue" button besides switch and Cancel
    };

    /// A warning box; returns the button pressed.
    using Warning = std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton)>;
    /// The format-generation box.
    using Format = std::function<FormatAnswer(QWidget* parent, const FormatQuestion& question)>;
    /// The model wizard for one node element; null when the user cancels.
    using Wizard = std::function<sapla::NodeModel::Ptr(const QString& xmlText)>;
    /// The comparison dialog of the library's model and an incoming one; `warning` lists the
    /// trees that use the model (empty: no warning panel).
    using Compare = std::function<CompareAnswer(QWidget* parent, const sapla::NodeModel& current,
        const sapla::NodeModel& incoming, const QString& warning)>;

    Warning warning;
    Format format;
    Wizard wizard;
    Compare compare;

    /** The real message boxes, the model wizard and the comparison dialog. */
    static DataPrompts Interactive();
};
