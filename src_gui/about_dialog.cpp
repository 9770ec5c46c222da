/*
 * Builds the about box in code: name, version, a row with logo and credits, and an OK button. The
 * credits are HTML put together from settings that are read while the dialog is constructed, so an
 * open dialog does not follow later changes.
 */
#include "about_dialog.h"

#include "mainwindow.h"
#include "utils/crash_log.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// A link where the deployment gives an address, the bare text otherwise.
QString linkOrText(const QString& url, const QString& text)
{
    if (url.isEmpty())
        return text.toHtmlEscaped();
    // Both values go in with one arg call, so a percent sequence inside the address, such as %1F,
    // is not taken for a place marker.
    return QString("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped());
}

QString creditsText()
{
    QString text = QString("<p>%1 Integrated Development Environment</p><p>by ZirorUravevir</p>")
                       .arg(linkOrText(MainWindowKeys::DocumentationUrl.read(), "Kestrune"));
    if (const QString issues = MainWindowKeys::IssuesUrl.read(); !issues.isEmpty())
        text += QString("<p>%1</p>").arg(linkOrText(issues, "Report an issue"));
    // The address itself has to be tested here: with the mailto prefix the link is never empty, so
    // linkOrText could not tell.
    if (const QString contact = MainWindowKeys::ContactAddress.read(); !contact.isEmpty())
        text += QString("<p>%1</p>").arg(linkOrText("mailto:" + contact, contact));
    return text;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName("DialogAboutSapla");
    setWindowTitle("About Sapla 2");
    // The size cannot grow with the content, which is why the credits wrap.
    setFixedSize(600, 400);
    setStyleSheet("background-color:white");

    auto* layout = new QVBoxLayout(this);
    auto* name = new QLabel("Sapla 2", this);
    name->setObjectName("label");
    QFont font = name->font();
    font.setPointSize(22);
    font.setBold(true);
    name->setFont(font);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto* version = new QLabel(QString("version ") + SaplaVersion, this);
    version->setObjectName("labelVersion");
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* logo = new QLabel(this);
    logo->setObjectName("label_3");
    logo->setPixmap(QPixmap(":/resources/sprout_logo.svg")
                        .scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    row->addWidget(logo);
    auto* credits = new QLabel(creditsText(), this);
    credits->setObjectName("label_4");
    credits->setTextFormat(Qt::RichText);
    // Makes the label open a clicked link itself instead of only emitting linkActivated.
    credits->setOpenExternalLinks(true);
    credits->setWordWrap(true);
    // The stretch gives the credits the width that the logo leaves over.
    row->addWidget(credits, 1);
    layout->addLayout(row, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttons->setObjectName("buttonBox");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
