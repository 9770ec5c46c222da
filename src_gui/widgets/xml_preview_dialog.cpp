/*
 * Shows a file path above a read-only, highlighted text view in a window of its own. The
 * constructor builds the widgets and restores the last geometry, onSetXML fills in the text, and
 * closing leads through deletion to the destructor, which stores the geometry for the next window.
 */
#include "xml_preview_dialog.h"

#include "widgets/code_viewer.h"
#include "widgets/xml_highlighter.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

XMLPreviewDialog::XMLPreviewDialog(QString filePath, QWidget* parent)
    : QMainWindow(parent)
    , _file_path(std::move(filePath))
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    setCentralWidget(central);
    setWindowTitle(tr("XML preview"));
    // A QMainWindow with a parent is still its own top-level window.
    setWindowFlag(Qt::Window, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* pathLabel = new QLabel(_file_path, central);
    pathLabel->setObjectName("labelFilePath");
    pathLabel->setWordWrap(true);
    // Keeps a path containing characters such as < or & from being read as rich text.
    pathLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(pathLabel);

    _code_editor = new CodeViewer(central);
    _code_editor->setReadOnly(true);
    _code_editor->setHighlighter(new XmlHighlighter());
    _code_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _code_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(_code_editor);

    // The first window of all gets room for a file's text.
    if (!restoreGeometry(Keys::PreviewGeometry.read()))
        resize(700, 600);
    // Closing thereby runs the destructor, where the geometry is written.
    setAttribute(Qt::WA_DeleteOnClose);
}

XMLPreviewDialog::~XMLPreviewDialog()
{
    Keys::PreviewGeometry.write(saveGeometry());
}

void XMLPreviewDialog::onSetXML(QString xml)
{
    _code_editor->setText(xml);
}

void XMLPreviewDialog::closeEvent(QCloseEvent* event)
{
    // exchange returns the old value, so the first close sees false and emits, and later ones see
    // true.
    if (!std::exchange(_closed, true))
        emit closedEvent();
    event->accept();
}
