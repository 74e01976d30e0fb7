// A window test that waits on a modal dialog nobody answers: run with a short
// SHX_CASE_TIME_LIMIT by check_case_watchdog.sh, it must end naming its case.
#include <QMessageBox>

#include <gtest/gtest.h>

TEST(UnansweredDialog, WaitsForAnAnswer) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Question"),
                    QStringLiteral("Nobody answers this"), QMessageBox::Yes | QMessageBox::No);
    box.exec();
    ADD_FAILURE() << "the dialog was answered";
}
