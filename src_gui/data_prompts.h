#pragma once

#include <sapla2/models.h>

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

/// Every question the program puts to the user, each a replaceable function so that a caller
/// without a user (a test, a script) can answer them. `Interactive()` runs the real boxes and
/// dialogs; `current()` is the set in use everywhere, and `install()` replaces it.
struct DataPrompts
{
    /// The choices of the format-generation box.
    enum class FormatAnswer { Continue, Switch, Cancel };
    /// The outcome of the model comparison dialog.
    enum class CompareAnswer { KeepCurrent, TakeNew, Rejected };
    /// Whether the comparison dialog lets the user keep the library's model (`Offered`), or
    /// only confirm that the incoming one replaces it (`None`: accepted is `TakeNew`).
    enum class CompareChoice { Offered, None };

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
    /// A question box (same contract as a warning, with the question icon).
    using Question = Warning;
    /// A critical box (same contract as a warning, with the critical icon): an action refused.
    using Critical = Warning;
    /// An information box with only an OK button.
    using Information
        = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

    /// A box with a check box below its text ("Do not ask again.").
    struct CheckedQuestion
    {
        QMessageBox::Icon icon = QMessageBox::Question;
        QString title;
        QString text;
        bool richText = false; ///< the caller has escaped what it quotes
        QString checkText;
        QString checkToolTip;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    /// The button pressed and whether the check box was ticked.
    using Checked = std::function<std::pair<QMessageBox::StandardButton, bool>(
        QWidget* parent, const CheckedQuestion& question)>;
    /// An open-file dialog that remembers its folder under `settingsKey`; empty when cancelled.
    using OpenFile = std::function<QString(QWidget* parent, const QString& caption,
        const QString& filter, const QString& settingsKey)>;
    /// A save-file dialog that remembers its folder and forces `suffix`; empty when cancelled.
    using SaveFile = std::function<QString(QWidget* parent, const QString& caption,
        const QString& filter, const QString& settingsKey, const QString& suffix)>;
    /// A save-file dialog that opens at `start` (a file's path: its folder, with its name
    /// proposed) and otherwise behaves as `SaveFile`.
    using SaveFileAt
        = std::function<QString(QWidget* parent, const QString& caption, const QString& filter,
            const QString& settingsKey, const QString& suffix, const QString& start)>;
    /// A folder chooser that remembers the chosen folder under `settingsKey`; empty when cancelled.
    using SaveDir = std::function<QString(
        QWidget* parent, const QString& caption, const QString& settingsKey)>;
    /// A one-line text input preset with `text`; nothing when cancelled.
    using Text = std::function<std::optional<QString>(
        QWidget* parent, const QString& title, const QString& label, const QString& text)>;
    /// What the colour dialog shows, and whom it tells of every colour the user tries.
    struct ColorQuestion
    {
        QColor initial;
        bool alpha = false; ///< the alpha channel can be chosen too
        std::function<void(const QColor&)> tried; ///< called with each colour tried, if set
    };
    /// A colour dialog preset with the question's colour; nothing when cancelled.
    using Color = std::function<std::optional<QColor>(QWidget* parent, const ColorQuestion&)>;
    /// An open-file dialog with a check box beside its file name. It starts in the folder stored
    /// under `settingsKey` but stores none.
    struct CheckedFileQuestion
    {
        QString caption;
        QString filter;
        QString settingsKey;
        QString checkText;
        QString checkToolTip;
        bool checked = false; ///< the check box's state when the dialog opens
    };
    /// The chosen file (empty when cancelled) and the check box's state when the dialog closed.
    using OpenFileChecked = std::function<std::pair<QString, bool>(
        QWidget* parent, const CheckedFileQuestion& question)>;
    /// A pick of one of `items` (none preselected, not editable): its index, or -1 when
    /// cancelled.
    using Item = std::function<int(
        QWidget* parent, const QString& title, const QString& label, const QStringList& items)>;
    /// The format-generation box.
    using Format = std::function<FormatAnswer(QWidget* parent, const FormatQuestion& question)>;
    /// The model wizard for one node element; null when the user cancels.
    using Wizard = std::function<sapla::NodeModel::Ptr(const QString& xmlText)>;
    /// The comparison dialog of the library's model and an incoming one; `warning` lists the
    /// trees that use the model (empty: no warning panel).
    using Compare = std::function<CompareAnswer(QWidget* parent, const sapla::NodeModel& current,
        const sapla::NodeModel& incoming, const QString& warning, CompareChoice choice)>;

    Warning warning;
    Question question;
    Critical critical;
    Information information;
    Checked checked;
    OpenFile openFile;
    SaveFile saveFile;
    Color color;
    Format format;
    Wizard wizard;
    Compare compare;
    SaveDir saveDir;
    Text text;
    SaveFileAt saveFileAt;
    OpenFileChecked openFileChecked;
    Item item;

    /** The real message boxes, the model wizard and the comparison dialog. */
    static DataPrompts Interactive();
    /** The prompts in use; the real ones until `install` replaces them. */
    static const DataPrompts& current();
    /** Replaces the prompts in use; a member left empty keeps the real box. Returns the prompts
        that were in use, so that a caller can put them back. */
    static DataPrompts install(DataPrompts prompts);

    /** A warning box with only an OK button, through the prompts in use. */
    static void warn(QWidget* parent, const QString& title, const QString& text);
};

/// Installs prompts for the lifetime of a scope (a test) and puts the previous ones back.
class ScopedPrompts
{
public:
    explicit ScopedPrompts(DataPrompts prompts)
        : _previous(DataPrompts::install(std::move(prompts)))
    {
    }
    ~ScopedPrompts() { DataPrompts::install(std::move(_previous)); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    DataPrompts _previous;
};
