#include "node_model_compare_dialog.h"

#include "ui_node_model_compare_dialog.h"
#include "widgets/xml_highlighter.h"

#include <sapla2/xml_parsing.h>

#include <QScrollBar>
#include <QTextBrowser>

#include <algorithm>

namespace {

QString ModelText(const sapla::NodeModel& model)
{
    // The writer refuses a model without a type; show why instead of failing.
    try {
        return QString::fromStdString(sapla::PrintXML(model, true));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

void SetUpViewer(CodeViewer* viewer, const sapla::NodeModel& model)
{
    viewer->setReadOnly(true);
    viewer->setHighlighter(new XmlHighlighter());
    viewer->setWordWrapMode(QTextOption::NoWrap);
    viewer->setLineWrapMode(QPlainTextEdit::NoWrap);
    viewer->setText(ModelText(model));
}

// Scrolling either side scrolls both.
void LinkScrollBars(QScrollBar* a, QScrollBar* b)
{
    auto both = [a, b](int value) {
        a->setValue(value);
        b->setValue(value);
    };
    QObject::connect(a, &QScrollBar::valueChanged, a, both);
    QObject::connect(b, &QScrollBar::valueChanged, b, both);
}

// The height that shows every line of the panel's text; a short list of trees must not take
// the room of the two viewers. Longer texts stop at the panel's size hint and scroll.
int ContentHeight(const QTextBrowser* panel)
{
    const QTextDocument* document = panel->document();
    const int lines = std::max(1, document->blockCount());
    const int margins = int(2 * document->documentMargin()) + 2 * panel->frameWidth();
    return lines * panel->fontMetrics().lineSpacing() + margins + 2;
}

} // namespace

NodeModelCompareDialog::NodeModelCompareDialog(
    const sapla::NodeModel& currentModel, const sapla::NodeModel& newModel, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NodeModelCompareDialog)
{
    ui->setupUi(this);
    ui->frameWarning->hide();

    SetUpViewer(ui->textExisting, currentModel);
    SetUpViewer(ui->textOverwriting, newModel);
    LinkScrollBars(
        ui->textExisting->horizontalScrollBar(), ui->textOverwriting->horizontalScrollBar());
    LinkScrollBars(ui->textExisting->verticalScrollBar(), ui->textOverwriting->verticalScrollBar());

    restoreGeometry(Keys::CompareDialogGeometry.read());
    setRadioEnabled(true);
}

NodeModelCompareDialog::~NodeModelCompareDialog()
{
    Keys::CompareDialogGeometry.write(saveGeometry());
    delete ui;
}

void NodeModelCompareDialog::setWarning(QString warning)
{
    // Tree names come from files: never let them be read as rich text.
    ui->textWarning->setPlainText(warning);
    ui->textWarning->setMaximumHeight(ContentHeight(ui->textWarning));
    ui->frameWarning->setVisible(!warning.isEmpty());
}

void NodeModelCompareDialog::setRadioEnabled(bool enable)
{
    if (!enable)
        ui->rbLoad->setChecked(true);
    ui->rbCurrent->setVisible(enable);
    ui->rbLoad->setVisible(enable);
    ui->labelRadio->setVisible(enable);
    ui->labelOK->setVisible(!enable);
}

void NodeModelCompareDialog::on_rbCurrent_toggled(bool checked)
{
    _keep_current = checked;
}
