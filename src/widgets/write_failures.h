// What the windows say about files they write into a folder (extraction and
// sound export): a failed file is named with the reason that the core gives
// (WriteFailureReason, the same words as shxtool's) and the user chooses
// Skip, Skip all or Stop, as file managers ask; at the end one line says what
// was written, and a list says what was not, and why.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

class QWidget;

namespace shx {

// 42 bytes, 1 byte, 9.50 kB, 157 MB: decimal units, three figures.
QString SizeText(uint64_t bytes);

enum class FailureAnswer { Skip, SkipAll, Stop };

// Asks what to do about a file that could not be written; closing the
// question stops.
FailureAnswer AskAboutFailure(QWidget* parent, const QString& title, const QString& fileName,
                              const QString& cause);

// Remembers the answer "Skip all" for the rest of one run.
class FailureQuestion {
public:
    FailureQuestion(QWidget* parent, QString title) : parent_(parent), title_(std::move(title)) {}
    // True: go on with the next file.
    bool GoOn(const QString& fileName, const QString& cause);

private:
    QWidget* parent_;
    QString title_;
    bool skipAll_ = false;
};

// What a run did with files that were already where it wrote, for the end
// of its summary: "; 1 renamed, 2 skipped", either part alone, or nothing
// when it renamed and skipped none.
QString RenamedAndSkipped(uint64_t renamed, uint64_t skipped);

// The status line after a run: the summary, and how many files were not
// written when any were not.
QString StatusLine(const QString& summary, qsizetype notWritten);

// The end of a run where some files were not written: the summary and those
// files ("NAME: why", one a line) in a warning. Nothing when the list is
// empty; the window then shows the summary in its status line alone.
void ShowWriteSummary(QWidget* parent, const QString& title, const QString& summary,
                      const QStringList& notWritten);

} // namespace shx
