/*
 * Runs the program's modal boxes and dialogs and keeps the one set of prompt functions that
 * callers go through. Each helper shows one dialog, waits for it to close and turns the outcome
 * into a plain value, with a distinct result for a cancel where the dialog has one. Interactive()
 * gathers the helpers into a set, which becomes the initial content of a function-local static.
 * current() reads that static and install() refills it in place, so a replacement takes effect at
 * the next prompt asked through current().
 */
#include "data_prompts.h"

#include "utils/utils.h"
#include "widgets/model_wizard.h"
#include "widgets/node_model_compare_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The texts carry names from files and peers ("<root>", node names): shown as plain text, so
// that nothing in them is taken for markup.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // With NoButton the choice of default is left to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    // clickedButton() is null when the box closed without a button; the result code of exec() is
    // then returned instead.
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(answer);
}

QMessageBox::StandardButton ShowWarning(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ShowBox(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ShowQuestion(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ShowBox(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ShowCritical(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ShowBox(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

void ShowInformation(QWidget* parent, const QString& title, const QString& text)
{
    ShowBox(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::pair<QMessageBox::StandardButton, bool> AskChecked(
    QWidget* parent, const DataPrompts::CheckedQuestion& question)
{
    QMessageBox box(question.icon, question.title, question.text, question.buttons, parent);
    box.setTextFormat(question.richText ? Qt::RichText : Qt::PlainText);
    if (question.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(question.defaultButton);
    // The check box belongs to the message box and dies with it, so its state has to be read
    // before this function returns.
    auto* check = new QCheckBox(question.checkText, &box);
    check->setToolTip(question.checkToolTip);
    box.setCheckBox(check);
    box.exec();
    // Closing without a button gives NoButton here, not the code of exec() as in ShowBox().
    const QMessageBox::StandardButton answer
        = box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::NoButton;
    // The tick is reported whichever button was pressed; the caller decides whether it counts
    // after a cancel.
    return { answer, check->isChecked() };
}

QString AskOpenFile(
    QWidget* parent, const QString& caption, const QString& filter, const QString& settingsKey)
{
    return LoadFileDialog(parent, caption, filter, settingsKey);
}

QString AskSaveFile(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settingsKey, const QString& suffix)
{
    return SaveFileDialog(parent, caption, filter, settingsKey, suffix);
}

QString AskSaveFileAt(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settingsKey, const QString& suffix, const QString& start)
{
    // SaveFileDialog() takes the start path through a pointer to a non-const string, so `start` is
    // copied first. An empty start is passed as a null pointer.
    QString startPath = start;
    return SaveFileDialog(
        parent, caption, filter, settingsKey, suffix, start.isEmpty() ? nullptr : &startPath);
}

QString AskSaveDir(QWidget* parent, const QString& caption, const QString& settingsKey)
{
    return SaveDirDialog(parent, caption, settingsKey);
}

std::optional<QString> AskText(
    QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    bool ok = false;
    QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    // `ok` tells a cancel from an accepted empty line: the first gives nullopt, the second an
    // empty string.
    if (!ok)
        return std::nullopt;
    return answer;
}

std::optional<QColor> AskColor(QWidget* parent, const DataPrompts::ColorQuestion& question)
{
    QColorDialog dialog(question.initial, parent);
    if (question.alpha)
        dialog.setOption(QColorDialog::ShowAlphaChannel);
    // Connected after construction, so the callback follows changes made while the dialog is open.
    // It also hears colours the user then cancels; a caller that previews them has to restore its
    // own colour on nullopt.
    if (question.tried)
        QObject::connect(&dialog, &QColorDialog::currentColorChanged, &dialog, question.tried);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::pair<QString, bool> AskOpenFileChecked(
    QWidget* parent, const DataPrompts::CheckedFileQuestion& question)
{
    QtFileDialog dialog(parent, question.caption, question.filter, question.settingsKey);
    auto* check = new QCheckBox(question.checkText, &dialog);
    check->setToolTip(question.checkToolTip);
    // Keeps the check box out of the tab order and stops clicks on it from taking the keyboard
    // focus.
    check->setFocusPolicy(Qt::NoFocus);
    check->setChecked(question.checked);
    dialog.addWidgetToFileName(check);
    // The dialog object outlives this call, so the check box can still be read afterwards, also
    // when no file was chosen.
    QString chosen = dialog.getOpenFileName();
    return { std::move(chosen), check->isChecked() };
}

int AskItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items)
{
    // Without a parent window the pick is a sub-window of its own, as a plug-in's question
    // always was.
    QInputDialog dialog(parent, parent ? Qt::WindowFlags() : Qt::SubWindow);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The combo box knows which entry was picked; the text alone may be ambiguous.
    const auto* combo = dialog.findChild<QComboBox*>();
    // With the items "A", "B", "A", picking the last gives index 2, while a search by text would
    // give 0. The search serves as the fallback when no combo box is found.
    return combo ? combo->currentIndex() : static_cast<int>(items.indexOf(dialog.textValue()));
}

DataPrompts::FormatAnswer AskFormat(QWidget* parent, const DataPrompts::FormatQuestion& question)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(question.title);
    box.setText(question.text);
    box.addButton(QMessageBox::Cancel);
    QAbstractButton* switchButton = box.addButton(QMessageBox::Yes);
    // The button is a standard Yes with another text, which is why the answer is found below by
    // comparing button pointers.
    switchButton->setText(question.switchText);
    QAbstractButton* continueButton = nullptr;
    if (question.offerContinue) {
        continueButton = box.addButton(QMessageBox::Ok);
        continueButton->setText(QStringLiteral("Continue"));
    }
    box.exec();

    const QAbstractButton* clicked = box.clickedButton();
    // The test for a null `clicked` matters: without an offered Continue button `continueButton`
    // is null too, and a box closed without a button would otherwise count as Continue.
    if (clicked && clicked == continueButton)
        return DataPrompts::FormatAnswer::Continue;
    if (clicked && clicked == switchButton)
        return DataPrompts::FormatAnswer::Switch;
    return DataPrompts::FormatAnswer::Cancel;
}

sapla::NodeModel::Ptr RunWizard(const QString& xmlText)
{
    // Created without a parent window: it may come up while no window is shown yet.
    ModelWizard wizard(xmlText, nullptr);
    // Zero is QDialog::Rejected, so a cancelled wizard gives no model.
    if (wizard.exec() == 0)
        return nullptr;
    return wizard.getNodeModel();
}

DataPrompts::CompareAnswer RunCompare(QWidget* parent, const sapla::NodeModel& current,
    const sapla::NodeModel& incoming, const QString& warning, DataPrompts::CompareChoice choice)
{
    NodeModelCompareDialog dialog(current, incoming, parent);
    dialog.setWarning(warning);
    // Without the choice "New Model" stays selected: accepting takes the incoming model.
    if (choice == DataPrompts::CompareChoice::None)
        dialog.setRadioEnabled(false);
    if (dialog.exec() != QDialog::Accepted)
        return DataPrompts::CompareAnswer::Rejected;
    return dialog.keepCurrent() ? DataPrompts::CompareAnswer::KeepCurrent
                                : DataPrompts::CompareAnswer::TakeNew;
}

} // namespace

DataPrompts DataPrompts::Interactive()
{
    // Filled by position: the order must match the member order in the struct. Warning, question
    // and critical share one type, so swapping them would still compile and show the wrong icon.
    return DataPrompts { ShowWarning, ShowQuestion, ShowCritical, ShowInformation, AskChecked,
        AskOpenFile, AskSaveFile, AskColor, AskFormat, RunWizard, RunCompare, AskSaveDir, AskText,
        AskSaveFileAt, AskOpenFileChecked, AskItem };
}

namespace {

// Holds the set for the whole process. The static is built with the real dialogs on first use.
DataPrompts& InUse()
{
    static DataPrompts prompts = DataPrompts::Interactive();
    return prompts;
}

// Moves the offered function into place, or the fallback when the offered one is empty. An empty
// std::function tests as false, and calling it would throw.
template <typename F> void TakeOrKeep(F& target, F& offered, F& fallback)
{
    target = offered ? std::move(offered) : std::move(fallback);
}

} // namespace

// The reference stays valid across install(), which assigns the members in place, so a holder sees
// the new functions.
const DataPrompts& DataPrompts::current()
{
    return InUse();
}

DataPrompts DataPrompts::install(DataPrompts prompts)
{
    // Moving out leaves the members in use unspecified, so each of them has to be assigned again
    // below. A member added to the struct needs its own line here.
    DataPrompts previous = std::move(InUse());
    // The fallback is a fresh set of real dialogs, not the previous set: installing only `warning`
    // over a set with a custom `question` brings the real question box back.
    DataPrompts real = Interactive();
    DataPrompts& next = InUse();
    TakeOrKeep(next.warning, prompts.warning, real.warning);
    TakeOrKeep(next.question, prompts.question, real.question);
    TakeOrKeep(next.critical, prompts.critical, real.critical);
    TakeOrKeep(next.information, prompts.information, real.information);
    TakeOrKeep(next.checked, prompts.checked, real.checked);
    TakeOrKeep(next.openFile, prompts.openFile, real.openFile);
    TakeOrKeep(next.saveFile, prompts.saveFile, real.saveFile);
    TakeOrKeep(next.color, prompts.color, real.color);
    TakeOrKeep(next.format, prompts.format, real.format);
    TakeOrKeep(next.wizard, prompts.wizard, real.wizard);
    TakeOrKeep(next.compare, prompts.compare, real.compare);
    TakeOrKeep(next.saveDir, prompts.saveDir, real.saveDir);
    TakeOrKeep(next.text, prompts.text, real.text);
    TakeOrKeep(next.saveFileAt, prompts.saveFileAt, real.saveFileAt);
    TakeOrKeep(next.openFileChecked, prompts.openFileChecked, real.openFileChecked);
    TakeOrKeep(next.item, prompts.item, real.item);
    return previous;
}

void DataPrompts::warn(QWidget* parent, const QString& title, const QString& text)
{
    // Goes through current(), so installed prompts receive it too; the button returned is of no
    // interest with a lone OK.
    current().warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}
