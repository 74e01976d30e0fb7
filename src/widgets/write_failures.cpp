/*
 * Turns failed writes into dialogs and text. A byte count becomes a short decimal size. A failed
 * file becomes a Skip, Skip all or Stop question. The counts of a finished run become status and
 * summary lines. FailureQuestion wraps AskAboutFailure and keeps a Skip all answer, so later
 * failures of the same run pass without asking. ShowWriteSummary opens a warning only when some
 * files were not written.
 */
#include "widgets/write_failures.h"

#include <QMessageBox>
#include <QPushButton>

namespace shx {

// Above 999 bytes the value is divided by 1000 per unit while it is at least 999.5, so a value
// that would round to 1000 moves up a unit. Example: 9500 bytes gives 9.5 kB with two decimals,
// "9.50 kB"; 999400 gives 999.4 with none, "999 kB". The cap at 5 keeps the index inside the six
// units.
QString SizeText(uint64_t bytes) {
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    while (value >= 999.5 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    // The cut points are where rounding would add a figure. 9.996 would print as "10.00" with two
    // decimals, so it takes one and prints "10.0".
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

FailureAnswer AskAboutFailure(QWidget* parent, const QString& title, const QString& fileName,
                              const QString& cause) {
    QMessageBox box(QMessageBox::Warning, title,
                    QStringLiteral("\"%1\" could not be written: %2.").arg(fileName, cause),
                    QMessageBox::NoButton, parent);
    // The object names let the box and its buttons be found by name.
    box.setObjectName(QStringLiteral("WriteFailure1"));
    box.setInformativeText(QStringLiteral("Skip this file and go on, skip every file that "
                                          "cannot be written, or stop here?"));
    QPushButton* skip = box.addButton(QStringLiteral("&Skip"), QMessageBox::AcceptRole);
    skip->setObjectName(QStringLiteral("Skip1"));
    QPushButton* skipAll = box.addButton(QStringLiteral("Skip &all"), QMessageBox::AcceptRole);
    skipAll->setObjectName(QStringLiteral("SkipAll1"));
    QPushButton* stop = box.addButton(QStringLiteral("S&top"), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("Stop1"));
    box.setDefaultButton(skip);
    // Escape and closing the box both end on the escape button. Any answer other than the two skip
    // buttons falls through to Stop.
    box.setEscapeButton(stop);
    box.exec();
    if (box.clickedButton() == skip)
        return FailureAnswer::Skip;
    if (box.clickedButton() == skipAll)
        return FailureAnswer::SkipAll;
    return FailureAnswer::Stop;
}

bool FailureQuestion::GoOn(const QString& fileName, const QString& cause) {
    // Once Skip all is chosen, every later failure of this object passes without a question. Stop
    // is not remembered: the caller must end the run when this returns false.
    if (skipAll_)
        return true;
    switch (AskAboutFailure(parent_, title_, fileName, cause)) {
    case FailureAnswer::Skip:
        return true;
    case FailureAnswer::SkipAll:
        skipAll_ = true;
        return true;
    case FailureAnswer::Stop:
        break;
    }
    return false;
}

QString RenamedAndSkipped(uint64_t renamed, uint64_t skipped) {
    QStringList parts;
    if (renamed > 0)
        parts << QStringLiteral("%1 renamed").arg(renamed);
    if (skipped > 0)
        parts << QStringLiteral("%1 skipped").arg(skipped);
    return parts.isEmpty() ? QString() : QStringLiteral("; ") + parts.join(QStringLiteral(", "));
}

QString StatusLine(const QString& summary, qsizetype notWritten) {
    if (notWritten == 0)
        return summary;
    return summary + (notWritten == 1 ? QStringLiteral(" (1 file not written)")
                                      : QStringLiteral(" (%1 files not written)").arg(notWritten));
}

void ShowWriteSummary(QWidget* parent, const QString& title, const QString& summary,
                      const QStringList& notWritten) {
    if (notWritten.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, title, summary, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("WriteSummary1"));
    // At most ten names go into the visible text. With 12 failures the first 10 show with a note,
    // and all 12 go into the detailed text.
    constexpr int shownLines = 10;
    QString informative =
        notWritten.size() == 1
            ? QStringLiteral("1 file was not written:\n")
            : QStringLiteral("%1 files were not written:\n").arg(notWritten.size());
    informative += notWritten.mid(0, shownLines).join(QLatin1Char('\n'));
    if (notWritten.size() > shownLines)
        informative += QStringLiteral("\n... (all of them under Show Details)");
    box.setInformativeText(informative);
    box.setDetailedText(notWritten.join(QLatin1Char('\n')));
    box.exec();
}

} // namespace shx
