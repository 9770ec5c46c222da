/*
 * Checks how a filter line is split into wanted and excluded words, and how the two-field editor
 * turns such a line into field texts and back. GetInOutFilters does the splitting; one editor test
 * also uses it to read back the line the editor has built, so its rows show the whole way from
 * fields to lists. The last test checks the buttons inside a dialog.
 */
#include "test_classes.h"

#include "widgets/filter_widget.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

void TestFilterWidget::parse_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QStringList>("out");

    // Spaces in any number separate words. One leading dash marks an exclusion and is removed, so
    // this line gives a and b as wanted and c as excluded.
    QTest::newRow("words and exclusion")
        << "a   b -c" << QStringList { "a", "b" } << QStringList { "c" };
    QTest::newRow("leading and trailing spaces")
        << "  a b  " << QStringList { "a", "b" } << QStringList {};
    QTest::newRow("empty") << "" << QStringList {} << QStringList {};
    QTest::newRow("all spaces") << "     " << QStringList {} << QStringList {};
    // Removing the dash leaves an empty string, which is still listed as an exclusion.
    QTest::newRow("lone dash is empty exclusion") << "-" << QStringList {} << QStringList { "" };
    QTest::newRow("double dash keeps one") << "--x" << QStringList {} << QStringList { "-x" };
    QTest::newRow("tab belongs to word")
        << "a\tb c" << QStringList { "a\tb", "c" } << QStringList {};
    QTest::newRow("order kept") << "-z y -x w" << QStringList { "y", "w" }
                                << QStringList { "z", "x" };
    QTest::newRow("dash inside word") << "a-b" << QStringList { "a-b" } << QStringList {};
}

void TestFilterWidget::parse()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, in);
    QFETCH(QStringList, out);
    QStringList gotIn;
    QStringList gotOut;
    GetInOutFilters(filter, gotIn, gotOut);
    QCOMPARE(gotIn, in);
    QCOMPARE(gotOut, out);

    // The lists are appended to, not replaced.
    QStringList more { "kept" };
    QStringList moreOut { "kept" };
    // Callers that reuse their lists have to clear them first: for the first data row the wanted
    // list becomes kept, a, b.
    GetInOutFilters(filter, more, moreOut);
    QCOMPARE(more, QStringList { "kept" } + in);
    QCOMPARE(moreOut, QStringList { "kept" } + out);
}

void TestFilterWidget::editorShowsTerms_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("inText");
    QTest::addColumn<QString>("outText");
    // The fields show their words joined by single spaces, and the second field drops the dash.
    QTest::newRow("spaced words") << "a    b    -c"
                                  << "a b"
                                  << "c";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("spaces only") << "   "
                                 << ""
                                 << "";
    QTest::newRow("two exclusions") << "-x -y"
                                    << ""
                                    << "x y";
}

void TestFilterWidget::editorShowsTerms()
{
    QFETCH(QString, filter);
    FilterOptionsWidget editor;
    editor.setCurrentFilter(filter);
    // QTEST compares with the named column of the current data row, so these two columns need no
    // QFETCH.
    QTEST(editor.filterInLineEdit->text(), "inText");
    QTEST(editor.filterOutLineEdit->text(), "outText");
}

void TestFilterWidget::editorBuildsString_data()
{
    QTest::addColumn<QString>("inText");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("reparsedIn");
    QTest::addColumn<QStringList>("reparsedOut");
    QTest::newRow("both fields") << " a  b "
                                 << "c"
                                 << "a b -c" << QStringList { "a", "b" } << QStringList { "c" };
    QTest::newRow("both empty") << ""
                                << ""
                                << "" << QStringList {} << QStringList {};
    // An exclusion is added as a space and a dash before the word, so an empty first field leaves
    // a leading space. Parsing ignores it.
    QTest::newRow("only exclusion") << ""
                                    << "x"
                                    << " -x" << QStringList {} << QStringList { "x" };
    // A dash typed in the first field passes through unchanged, so p ends up excluded although it
    // stood in the field for wanted words.
    QTest::newRow("dash typed in first field")
        << "-p q"
        << ""
        << "-p q" << QStringList { "q" } << QStringList { "p" };
    // The editor puts its dash before the typed one and parsing removes one of the two, so the
    // excluded word is -r.
    QTest::newRow("dash typed in second field") << ""
                                                << "-r"
                                                << " --r" << QStringList {} << QStringList { "-r" };
}

void TestFilterWidget::editorBuildsString()
{
    QFETCH(QString, inText);
    QFETCH(QString, outText);
    QFETCH(QString, expected);
    FilterOptionsWidget editor;
    editor.filterInLineEdit->setText(inText);
    editor.filterOutLineEdit->setText(outText);
    const QString built = editor.getCurrentFilter();
    QCOMPARE(built, expected);
    QStringList in;
    QStringList out;
    GetInOutFilters(built, in, out);
    QTEST(in, "reparsedIn");
    QTEST(out, "reparsedOut");
}

void TestFilterWidget::buttonsEmitAndOkIsDefault()
{
    QDialog dialog;
    // The dialog is needed because Return in a field reaches the default button through QDialog.
    auto* editor = new FilterOptionsWidget(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(editor);
    QSignalSpy accepted(editor, &FilterOptionsWidget::accepted);
    QSignalSpy rejected(editor, &FilterOptionsWidget::rejected);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    for (auto* button : editor->findChildren<QPushButton*>()) {
        if (button->text() == "Ok")
            ok = button;
        if (button->text() == "Cancel")
            cancel = button;
    }
    QVERIFY(ok && cancel);
    QVERIFY(ok->isDefault() && ok->autoDefault() && ok->isFlat() && cancel->isFlat());

    // Cancel comes first, so the last two checks also show that Return adds no second rejection.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(accepted.count(), 0);

    // Enter in a field presses the default button.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    editor->filterInLineEdit->setFocus();
    QTest::keyClick(editor->filterInLineEdit, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(rejected.count(), 1);
}
