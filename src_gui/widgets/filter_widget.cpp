/*
 * Turns a one-line filter string into two editable fields and back. setCurrentFilter() splits the
 * string into wanted and unwanted words, and getCurrentFilter() joins the fields again with the
 * wanted words first, so "a -b c" comes back as "a c -b". The widget applies nothing itself: its
 * buttons just emit accepted() or rejected(), and the filter has to be read from outside.
 */
#include "filter_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// Only the space character separates words; a tab belongs to its word.
QStringList Words(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

void GetInOutFilters(const QString& filter, QStringList& filterIn, QStringList& filterOut)
{
    for (const QString& word : Words(filter)) {
        // Just one "-" is cut: "--x" excludes "-x", and a lone "-" appends an empty string.
        if (word.startsWith(QLatin1Char('-')))
            filterOut.append(word.mid(1));
        else
            filterIn.append(word);
    }
}

FilterOptionsWidget::FilterOptionsWidget(QWidget* parent)
    : QWidget(parent)
    , filterInLineEdit(new QLineEdit(this))
    , filterOutLineEdit(new QLineEdit(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    grid->addWidget(new QLabel(tr("Has the words:"), this), 0, 0);
    grid->addWidget(filterInLineEdit, 0, 1);
    grid->addWidget(new QLabel(tr("Doesn't have:"), this), 1, 0);
    grid->addWidget(filterOutLineEdit, 1, 1);

    auto* buttons = new QHBoxLayout();
    // The empty spacer takes the spare width and so pushes both buttons to the far end.
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setFlat(true);
    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setFlat(true);
    // Enter in either field presses Ok when the editor sits in a dialog.
    ok->setDefault(true);
    ok->setAutoDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &FilterOptionsWidget::accepted);
    connect(cancel, &QPushButton::clicked, this, &FilterOptionsWidget::rejected);
}

void FilterOptionsWidget::setCurrentFilter(const QString& filter)
{
    QStringList in;
    QStringList out;
    GetInOutFilters(filter, in, out);
    filterInLineEdit->setText(in.join(QLatin1Char(' ')));
    filterOutLineEdit->setText(out.join(QLatin1Char(' ')));
}

QString FilterOptionsWidget::getCurrentFilter() const
{
    // Splitting and rejoining drops surplus spaces. With no wanted words the result starts with a
    // space, as in " -b", which Words() skips when the string is split again.
    QString result = Words(filterInLineEdit->text()).join(QLatin1Char(' '));
    for (const QString& word : Words(filterOutLineEdit->text()))
        result += QStringLiteral(" -") + word;
    return result;
}
