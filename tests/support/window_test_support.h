// Helpers of the windows' tests: answering modal dialogs (and, from
// process_state.h, a process state that each test sets up and gives back).
#pragma once

#include "process_state.h"
#include "writers.h"

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Sizes in failure messages as width x height (found by argument lookup, so
// in Qt's namespace, the global one).
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << "x" << size.height();
}

namespace shx::testing {

// Answers the next modal dialog that appears, from the event loop the dialog
// runs. Waits up to ten seconds; a test that expects no dialog checks Seen().
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QDialog&)> answer);
    bool Seen() const { return seen_; }

private:
    std::function<void(QDialog&)> answer_;
    QTimer timer_;
    int ticks_ = 0;
    bool seen_ = false;
};

// Answers the modal dialogs that show one after another, each with the next
// answer in turn; a dialog is answered once the one before it has been. A
// dialog beyond the last answer is rejected and counted in Unexpected(), so a
// test that meets one more question than it expects fails instead of hanging.
class ModalAnswers {
public:
    explicit ModalAnswers(std::vector<std::function<void(QDialog&)>> answers);
    // How many of the answers were given.
    size_t Seen() const { return given_; }
    // The object names of the dialogs rejected beyond the last answer.
    const QStringList& Unexpected() const { return unexpected_; }

private:
    void Next();
    std::vector<std::function<void(QDialog&)>> answers_;
    std::vector<std::unique_ptr<ModalAnswer>> waiting_;
    size_t given_ = 0;
    QTimer extra_;
    QStringList unexpected_;
};

// An archive with count entries named E1.DAT, E2.DAT, ...
void WriteArchive(const std::filesystem::path& path, int count);

QString Native(const std::filesystem::path& path);

// The widget that has the keyboard in window once window is active (a busy
// machine activates a new dialog a moment after it shows). When none has it
// the case fails and window itself stands in, so that keys sent there go
// nowhere instead of ending the process.
QWidget* KeyboardFocusIn(QWidget* window);

// Waits, running the event loop, until condition holds or timeoutMs passed,
// as QTRY_VERIFY does; but as an assertion for EXPECT_TRUE or ASSERT_TRUE:
// QtTest's macros only log a failure and return, which fails no case.
::testing::AssertionResult Eventually(const std::function<bool()>& condition, int timeoutMs = 5000);

// The same for QTRY_COMPARE: until value() equals expected; a failure says
// what value() gave last.
template <typename Value, typename Expected>
::testing::AssertionResult EventuallyEqual(Value value, const Expected& expected,
                                           int timeoutMs = 5000) {
    if (Eventually([&] { return value() == expected; }, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "still " << ::testing::PrintToString(value()) << " after " << timeoutMs
           << " ms, expected " << ::testing::PrintToString(expected);
}

} // namespace shx::testing
