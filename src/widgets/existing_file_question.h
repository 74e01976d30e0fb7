// What the windows ask about a file that is already where extraction or a
// sound export would write one, as file managers and archivers ask: Replace,
// Skip, Replace all, Skip all, or Rename to a free name that is offered
// ("RLE24 (2).TGA") and may be edited. A new name must be a plain file name
// that nothing in the folder has and no other file of the run is to take.
// Escape, or closing the question, skips: nothing is replaced without an
// answer.
#pragma once

#include "core/extraction.h"

#include <QDialog>
#include <QString>

#include <string>
#include <unordered_set>

class QLabel;
class QLineEdit;
class QPushButton;

namespace shx {

enum class ExistingFileChoice { Replace, Skip, ReplaceAll, SkipAll, Rename };

// The question about one file (objectName "ExistingFile1").
class ExistingFileDialog : public QDialog {
    Q_OBJECT
public:
    // fileName (UTF-8) is taken in folder; writtenByThisRun tells that the
    // run itself wrote it a moment ago, from another chosen entry of the
    // same name. reserved are the names the run's other files are to take.
    ExistingFileDialog(QWidget* parent, const QString& title, std::string folder,
                       const std::string& fileName, bool writtenByThisRun,
                       std::unordered_set<std::string> reserved);

    QLabel* Label1; // what is there
    QLabel* Label2; // what may be done about it
    QLabel* NewNameLabel1;
    QLineEdit* NewName1;
    QLabel* NameProblem1; // why the name typed cannot be taken; hidden when it can
    QPushButton* Rename1;
    QPushButton* Replace1;
    QPushButton* ReplaceAll1;
    QPushButton* Skip1;
    QPushButton* SkipAll1;

    // Skip until a button is pressed: Escape and the close button skip.
    ExistingFileChoice Choice() const { return choice_; }
    // The name in the field (UTF-8), the new file's name after Rename.
    std::string NewName() const;

private:
    void BuildButtons();
    void LayOut();
    // Enables Rename for a free name and says what is wrong with any other.
    void CheckNewName();
    void FitHeight();
    void Choose(ExistingFileChoice choice);

    std::string folder_;
    std::unordered_set<std::string> reserved_;
    ExistingFileChoice choice_ = ExistingFileChoice::Skip;
};

// The questions of one run, with the hook's answer for each file: an answer
// "all" holds for the rest of the run. Files the run itself wrote (a second
// chosen entry of one name) are a question of their own, whose "all" answer
// is remembered apart: replacing every file that was in the folder is not
// meant to make one chosen entry write over another.
class ExistingFileQuestion {
public:
    ExistingFileQuestion(QWidget* parent, QString title, std::string folder);

    // The file names (UTF-8) that the run's files are to take: never offered
    // nor taken as new names.
    void Reserve(std::unordered_set<std::string> names) { reserved_ = std::move(names); }
    // A file the run has written.
    void AddWritten(const std::string& path) { written_.insert(path); }

    // The answer for what is at path; after Rename path names the new file.
    // A folder in the way is not asked about: the write fails and names it.
    ExistingFileAnswer Ask(std::string& path);

private:
    enum class AllAnswer { None, Replace, Skip };
    ExistingFileAnswer AnswerFor(ExistingFileChoice choice, AllAnswer& all);

    QWidget* parent_;
    QString title_;
    std::string folder_;
    std::unordered_set<std::string> reserved_;
    std::unordered_set<std::string> written_;
    AllAnswer forFolderFiles_ = AllAnswer::None;
    AllAnswer forWrittenFiles_ = AllAnswer::None;
};

} // namespace shx
