/*
 * Wraps Qt's file and folder dialogs so that they open in the folder last used, and adds helpers
 * for plain tooltips and tinted SVG images. The three dialog functions get their start from
 * StartFolder and store a folder under the caller's settings key only after a choice, so a cancel
 * changes nothing. SaveFileDialog also forces a suffix and asks about names it altered itself.
 * QtFileDialog reworks the layout of Qt's own dialog to make room beside the file name.
 */
#include "utils.h"

#include "data_prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSettings>
#include <QSvgRenderer>
#include <QTextDocument>

namespace {

QString StartFolder(
    const QSettings& settings, const QString& settings_name, const QString* dir_path)
{
    // A given folder wins over the stored one, even when it is empty.
    if (dir_path)
        return *dir_path;
    return settings.value(settings_name, QDir::currentPath()).toString();
}

QString WithSuffix(const QString& path, const QString& force_suffix)
{
    // No suffix to force: the name stays as chosen (the caller judges it).
    if (force_suffix.isEmpty())
        return path;
    // The text after the last dot, compared exactly: "tree.XML" still gets ".xml".
    const int dot = path.lastIndexOf('.');
    // "tree" and "tree.txt" become "tree.xml" and "tree.txt.xml". A dot in a folder name does no
    // harm: "/a.b/tree" yields "b/tree", which doesn't match, so the suffix is added.
    const QString suffix = dot < 0 ? QString() : path.mid(dot + 1);
    if (suffix == force_suffix)
        return path;
    return path + "." + force_suffix;
}

bool ConfirmReplace(QWidget* parent, const QString& path)
{
    const auto answer = DataPrompts::current().question(parent, QObject::tr("Confirm Save As"),
        QObject::tr("%1 already exists.\nDo you want to replace it?").arg(path),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Any answer but Yes counts as a refusal, after which SaveFileDialog shows its dialog again.
    return answer == QMessageBox::Yes;
}

} // namespace

QString LoadFileDialog(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settings_name, QString* selected_filter, QString* dir_path)
{
    QSettings settings;
    const QString start = StartFolder(settings, settings_name, dir_path);
    const QString path
        = QFileDialog::getOpenFileName(parent, caption, start, filter, selected_filter);
    if (!path.isEmpty())
        settings.setValue(settings_name, QFileInfo(path).absolutePath());
    return path;
}

QString SaveFileDialog(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settings_name, const QString& force_suffix, QString* dir_path)
{
    QSettings settings;
    QFileDialog dialog(parent, caption, StartFolder(settings, settings_name, dir_path), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No default suffix: a platform dialog appends it only after its own overwrite question,
    // which then asked about the typed name. Whatever name we change, we check ourselves.
    for (;;) {
        // Cancelling, also after a refused replace, ends the loop with an empty path and the
        // stored folder untouched.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString path = WithSuffix(chosen, force_suffix);
        // A suffix added after the dialog closed was never checked against existing files.
        if (path != chosen && QFileInfo::exists(path) && !ConfirmReplace(parent, path))
            continue;
        // The suffix changes only the file name, so `chosen` and `path` lie in the same folder.
        settings.setValue(settings_name, QFileInfo(chosen).absolutePath());
        return path;
    }
}

QString SaveDirDialog(
    QWidget* parent, const QString& caption, const QString& settings_name, QString* dir_path)
{
    QSettings settings;
    const QString start = StartFolder(settings, settings_name, dir_path);
    const QString dir
        = QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    // The chosen folder itself is stored, not its parent as for files.
    if (!dir.isEmpty())
        settings.setValue(settings_name, dir);
    return dir;
}

QString PlainTextToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // The pre style keeps line breaks and runs of spaces, which rich text would otherwise
    // collapse.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// A file that can't be opened leaves the content empty; the caller still gets a renderer, but one
// whose isValid() is false.
QSvgRenderer* GetSvgRendered(QString filename, QColor color, QObject* parent)
{
    QByteArray content;
    QFile file(filename);
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // HexRgb drops the alpha: a half-transparent red gives "#ff0000". The replacements match these
    // three spellings byte for byte, so "black" or "#000" in the file keeps its colour.
    const QByteArray tint = color.name(QColor::HexRgb).toUtf8();
    content.replace("#000000", tint);
    content.replace("currentColor", tint);
    content.replace("rgb(0%,0%,0%)", tint);
    return new QSvgRenderer(content, parent);
}

QtFileDialog::QtFileDialog(QWidget* parent, const QString& caption, const QString& filter,
    const QString& settings_name, QString* selected_filter, QString* dir_path)
    : QFileDialog(parent, caption, dir_path ? *dir_path : QString(), filter)
{
    // Must come before layout() is read: the grid searched below belongs to Qt's widget dialog,
    // which a native dialog doesn't use.
    setOption(QFileDialog::DontUseNativeDialog, true);

    restoreGeometry(Keys::FileDialogGeometry.read());
    QSettings settings;
    if (selected_filter)
        selectNameFilter(*selected_filter);
    // A given folder has already gone to the base constructor.
    if (!dir_path)
        setDirectory(settings.value(settings_name, QDir::currentPath()).toString());

    // The grid is an internal matter of Qt, so each step is checked. If it looks different,
    // _filename_frame stays null and the dialog works without extra widgets.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid || grid->rowCount() < 2)
        return;
    // The file-name field is expected in the second row from the bottom, column 1; the row check
    // above keeps this index from going negative.
    QLayoutItem* item = grid->itemAtPosition(grid->rowCount() - 2, 1);
    auto* lineEdit = item ? qobject_cast<QLineEdit*>(item->widget()) : nullptr;
    if (!lineEdit)
        return;

    _filename_frame = new QFrame(this);
    _filename_frame->setFrameShape(QFrame::NoFrame);
    _filename_frame->setFrameShadow(QFrame::Raised);
    _filename_frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* frameLayout = new QHBoxLayout(_filename_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // replaceWidget hands back the layout item of the replaced widget, which the caller must
    // delete. The line edit itself lives on and moves into the frame next.
    delete grid->replaceWidget(lineEdit, _filename_frame, Qt::FindChildrenRecursively);
    frameLayout->addWidget(lineEdit);
}

QtFileDialog::~QtFileDialog()
{
    // Saved on destruction, so the size is kept whether the dialog was accepted or cancelled.
    Keys::FileDialogGeometry.write(saveGeometry());
}

void QtFileDialog::addWidgetToFileName(QWidget* widget)
{
    // The frame's layout makes the frame the widget's parent. Without a frame the widget is left
    // as it was, and so is its ownership.
    if (_filename_frame)
        _filename_frame->layout()->addWidget(widget);
}

QString QtFileDialog::getOpenFileName()
{
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return {};
    return selectedFiles().constFirst();
}
