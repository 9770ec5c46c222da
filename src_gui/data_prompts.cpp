#include "data_prompts.h"

#include "widgets/model_wizard.h"
#include "widgets/node_model_compare_dialog.h"

#include <QAbstractButton>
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
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int answer = box.exec();
    return box.clickedButton() ? box.standardButton(box.clickedButton())
                               : QMessageBox::StandardButton(answer);
}

QMessageBox::StandardButton ShowWarning(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return ShowBox(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ShowQuestion(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    return ShowBox(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

void ShowInformation(QWidget* parent, const QString& title, const QString& text)
{
    ShowBox(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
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
    switchButton->setText(question.switchText);
    QAbstractButton* continueButton = nullptr;
    if (question.offerContinue) {
        continueButton = box.addButton(QMessageBox::Ok);
        continueButton->setText(QStringLiteral("Continue"));
    }
    box.exec();

    const QAbstractButton* clicked = box.clickedButton();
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
    if (wizard.exec() == 0)
        return nullptr;
    return wizard.getNodeModel();
}

DataPrompts::CompareAnswer RunCompare(QWidget* parent, const sapla::NodeModel& current,
    const sapla::NodeModel& incoming, const QString& warning)
{
    NodeModelCompareDialog dialog(current, incoming, parent);
    dialog.setWarning(warning);
    if (dialog.exec() != QDialog::Accepted)
        return DataPrompts::CompareAnswer::Rejected;
    return dialog.keepCurrent() ? DataPrompts::CompareAnswer::KeepCurrent
                                : DataPrompts::CompareAnswer::TakeNew;
}

} // namespace

DataPrompts DataPrompts::Interactive()
{
    return DataPrompts { ShowWarning, ShowQuestion, ShowInformation, AskFormat, RunWizard,
        RunCompare };
}

namespace {

DataPrompts& InUse()
{
    static DataPrompts prompts = DataPrompts::Interactive();
    return prompts;
}

template <typename F> void TakeOrKeep(F& target, F& offered, F& fallback)
{
    target = offered ? std::move(offered) : std::move(fallback);
}

} // namespace

const DataPrompts& DataPrompts::current()
{
    return InUse();
}

DataPrompts DataPrompts::install(DataPrompts prompts)
{
    DataPrompts previous = std::move(InUse());
    DataPrompts real = Interactive();
    DataPrompts& next = InUse();
    TakeOrKeep(next.warning, prompts.warning, real.warning);
    TakeOrKeep(next.question, prompts.question, real.question);
    TakeOrKeep(next.information, prompts.information, real.information);
    TakeOrKeep(next.format, prompts.format, real.format);
    TakeOrKeep(next.wizard, prompts.wizard, real.wizard);
    TakeOrKeep(next.compare, prompts.compare, real.compare);
    return previous;
}
