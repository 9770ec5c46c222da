/*
 * Answers the program's dialogs during a test without showing them. Each handler in the
 * DataPrompts that prompts() builds appends the question to a vector, then takes the next answer
 * from the matching deque, or a fixed fallback once that deque is empty. The constructor installs
 * the handlers through ScopedPrompts, and the installation ends with the recorder. A test fills
 * the deques before the action it checks and reads the vectors afterwards. The handlers hold this,
 * so the recorder must stay where it is for as long as they can be called.
 */
#pragma once

#include "data_prompts.h"

#include <sapla2/models.h>

#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

/// Answers the program's questions from scripts and records every question asked. While it
/// lives it is the program's prompt seam (DataPrompts::current()); it puts back what was there.
class PromptRecorder
{
public:
    // The handlers reach the vectors and deques through this, so they are installed in the
    // constructor's body, once all of those members exist.
    PromptRecorder() { _installed.emplace(prompts()); }
    // A copy would hold handlers still bound to the first recorder. Declaring these two also keeps
    // the compiler from adding move operations, which would have the same trouble.
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    // One shape for warnings, questions and criticals, whose handlers take the same arguments.
    struct Warning
    {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Only whether a parent was given is kept, so the entry stays usable after that widget is
        // gone.
        bool hasParent = false;
    };
    // Keeps copies of the two names and the number of incoming ports instead of the models, so a
    // test can read an entry after the models are destroyed.
    struct Compare
    {
        std::string current;
        std::string incoming;
        std::size_t incomingPorts = 0;
        QString warning;
        DataPrompts::CompareChoice choice = DataPrompts::CompareChoice::Offered;
        QWidget* parent = nullptr; ///< compared only, never dereferenced
    };
    struct Color
    {
        QColor initial;
        bool alpha = false;
        bool live = false; ///< the asker is told of every colour tried
    };
    struct Item
    {
        QString title;
        QString label;
        QStringList items;
        bool hasParent = false;
    };

    struct Information
    {
        QString title;
        QString text;
    };

    // Shared by the open, save and folder dialogs; a field that a dialog does not have stays
    // empty. The handlers fill it by position, so moving a field means changing each push_back
    // that builds one.
    struct FileQuestion
    {
        QString caption;
        QString filter;
        QString settingsKey;
        QString suffix; ///< save dialogs only
        QString start; ///< save dialogs that open at a given file only
    };

    std::vector<Warning> warnings;
    std::vector<DataPrompts::CheckedQuestion> checkedQuestions;
    std::vector<FileQuestion> openFiles;
    // Both saveFile and saveFileAt add to this list; start is empty in the entries of the first.
    std::vector<FileQuestion> saveFiles;
    std::vector<Color> colorsAsked;
    std::vector<Warning> questions;
    std::vector<Warning> criticals;
    std::vector<Information> informations;
    std::vector<DataPrompts::FormatQuestion> formats;
    QStringList wizardTexts;
    std::vector<Compare> compares;
    std::vector<FileQuestion> saveDirs;
    struct TextQuestion
    {
        QString title;
        QString label;
        QString text;
    };
    std::vector<TextQuestion> textQuestions;
    std::vector<DataPrompts::CheckedFileQuestion> checkedOpenFiles;
    std::vector<Item> itemQuestions;

    // Scripts; an exhausted script answers OK, No, OK, (Ok, unticked), a cancelled dialog, Cancel,
    // cancel and reject; a cancelled checked file dialog keeps its box as it was; a cancelled
    // pick is -1.
    std::deque<QMessageBox::StandardButton> warningAnswers;
    std::deque<QMessageBox::StandardButton> questionAnswers;
    std::deque<QMessageBox::StandardButton> criticalAnswers;
    std::deque<std::pair<QMessageBox::StandardButton, bool>> checkedAnswers;
    std::deque<QString> openFileAnswers;
    // Serves saveFile and saveFileAt alike, so the answers go out in the order in which the two
    // are called.
    std::deque<QString> saveFileAnswers;
    // An entry without a colour cancels that one pick, which lets a test cancel first and still
    // answer a later question.
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<DataPrompts::FormatAnswer> formatAnswers;
    std::deque<sapla::NodeModel::Ptr> wizardAnswers;
    std::deque<DataPrompts::CompareAnswer> compareAnswers;
    std::deque<QString> saveDirAnswers; ///< exhausted: cancelled
    std::deque<std::optional<QString>> textAnswers; ///< exhausted: cancelled
    std::deque<std::pair<QString, bool>> checkedOpenFileAnswers; ///< path, box ticked
    std::deque<int> itemAnswers; ///< exhausted: cancelled (-1)

    // Builds a new set of handlers bound to this recorder. Every set works on the same vectors and
    // deques, so records and unused answers survive when useRealFileDialogs() installs a second
    // one.
    DataPrompts prompts()
    {
        DataPrompts p;
        p.warning
            = [this](QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
                  // The question is stored before an answer is looked for, so it is on record even
                  // when the script is empty. The answer is not compared with buttons: a scripted
                  // button that the box does not offer is returned all the same.
                  warnings.push_back({ title, text, buttons, defaultButton, parent != nullptr });
                  return take(warningAnswers, QMessageBox::Ok);
              };
        p.question
            = [this](QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
                  questions.push_back({ title, text, buttons, defaultButton, parent != nullptr });
                  return take(questionAnswers, QMessageBox::No);
              };
        p.critical
            = [this](QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
                  criticals.push_back({ title, text, buttons, defaultButton, parent != nullptr });
                  return take(criticalAnswers, QMessageBox::Ok);
              };
        p.information = [this](QWidget*, const QString& title, const QString& text) {
            informations.push_back({ title, text });
        };
        p.checked = [this](QWidget*, const DataPrompts::CheckedQuestion& question) {
            checkedQuestions.push_back(question);
            return take(checkedAnswers, std::pair { QMessageBox::Ok, false });
        };
        p.openFile = [this](QWidget*, const QString& caption, const QString& filter,
                         const QString& settingsKey) {
            openFiles.push_back({ caption, filter, settingsKey, {}, {} });
            return take(openFileAnswers, QString());
        };
        p.saveFile = [this](QWidget*, const QString& caption, const QString& filter,
                         const QString& settingsKey, const QString& suffix) {
            saveFiles.push_back({ caption, filter, settingsKey, suffix, {} });
            return take(saveFileAnswers, QString());
        };
        p.saveFileAt
            = [this](QWidget*, const QString& caption, const QString& filter,
                  const QString& settingsKey, const QString& suffix, const QString& start) {
                  saveFiles.push_back({ caption, filter, settingsKey, suffix, start });
                  return take(saveFileAnswers, QString());
              };
        p.color = [this](QWidget*, const DataPrompts::ColorQuestion& question) {
            // The callback in question.tried is tested for being set but not called, so a scripted
            // colour arrives without any tried colours before it.
            colorsAsked.push_back({ question.initial, question.alpha, bool(question.tried) });
            return take(colorAnswers, std::optional<QColor>());
        };
        p.format = [this](QWidget*, const DataPrompts::FormatQuestion& question) {
            formats.push_back(question);
            return take(formatAnswers, DataPrompts::FormatAnswer::Cancel);
        };
        p.wizard = [this](const QString& xml) {
            wizardTexts.append(xml);
            return take(wizardAnswers, sapla::NodeModel::Ptr());
        };
        p.compare = [this](QWidget* parent, const sapla::NodeModel& current,
                        const sapla::NodeModel& incoming, const QString& warning,
                        DataPrompts::CompareChoice choice) {
            compares.push_back(
                { current.name, incoming.name, incoming.ports.size(), warning, choice, parent });
            return take(compareAnswers, DataPrompts::CompareAnswer::Rejected);
        };
        p.saveDir = [this](QWidget*, const QString& caption, const QString& settingsKey) {
            saveDirs.push_back({ caption, {}, settingsKey, {}, {} });
            return take(saveDirAnswers, QString());
        };
        p.text = [this](QWidget*, const QString& title, const QString& label, const QString& text) {
            textQuestions.push_back({ title, label, text });
            return take(textAnswers, std::optional<QString>());
        };
        p.openFileChecked = [this](QWidget*, const DataPrompts::CheckedFileQuestion& question) {
            checkedOpenFiles.push_back(question);
            // Without a script the path is empty and the box keeps the state it was asked with: a
            // question with checked true gets an empty path and true.
            return take(checkedOpenFileAnswers, std::pair { QString(), question.checked });
        };
        p.item = [this](QWidget* parent, const QString& title, const QString& label,
                     const QStringList& items) {
            itemQuestions.push_back({ title, label, items, parent != nullptr });
            return take(itemAnswers, -1);
        };
        return p;
    }

    /** From now on the real file and folder dialogs answer (a test that types into them);
        every other question stays with the recorder. */
    void useRealFileDialogs()
    {
        // Starts from the full set and empties the five file and folder handlers. From then on
        // those questions are neither recorded nor answered from their deques.
        DataPrompts p = prompts();
        p.openFile = {};
        p.saveFile = {};
        p.saveFileAt = {};
        p.saveDir = {};
        p.openFileChecked = {};
        // The first installation ends before the second begins, so that what the second puts back
        // later is the state from before the recorder and not the recorder's own first handlers.
        _installed.reset();
        _installed.emplace(std::move(p));
    }

    // Titles stand in the order in which the boxes were asked, so comparing the whole list checks
    // their number and order as well.
    QStringList warningTitles() const { return TitlesOf(warnings); }
    QStringList criticalTitles() const { return TitlesOf(criticals); }

private:
    static QStringList TitlesOf(const std::vector<Warning>& boxes)
    {
        QStringList titles;
        for (const auto& box : boxes)
            titles.append(box.title);
        return titles;
    }

    // Hands out answers from the front and leaves an empty script alone. With { Yes, No } in
    // warningAnswers, the calls give Yes, No, and then Ok each time. T is deduced from both
    // arguments, so the fallback must have exactly the element type of the deque; a pair with
    // another first type would not compile.
    template <typename T> static T take(std::deque<T>& script, T fallback)
    {
        if (script.empty())
            return fallback;
        // Copied out first, because pop_front() destroys the element that front() refers to.
        T answer = script.front();
        script.pop_front();
        return answer;
    }

    // Optional because it is empty until the constructor's body runs, and because
    // useRealFileDialogs() has to end one installation and start another.
    std::optional<ScopedPrompts> _installed; // last, so it goes first
};
