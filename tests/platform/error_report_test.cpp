/*
 * Tests that an exception thrown by a command run from the event loop, or by a button's click
 * handler, is reported as a message and that the event loop keeps running. The fixture swaps in a
 * sink that collects the messages and gives the previous sink back afterwards. Each test throws
 * from a queued call or a click, then compares the collected texts.
 */
#include "platform/application.h"
#include "platform/errors.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <new>

using namespace shx;

namespace {

// Collects the reports instead of showing message boxes.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        // SetErrorReportSink returns the sink it replaced; keeping it lets TearDown restore it for
        // the tests that follow.
        previous_ = SetErrorReportSink([this](const QString& message) { messages << message; });
    }
    void TearDown() override { SetErrorReportSink(previous_); }

    // Runs call from the event loop, as a command runs.
    static void RunAsCommand(std::function<void()> call) {
        // A queued call runs only when the loop processes events, so the throw happens inside
        // event dispatch and not in the test's own frame; processEvents runs it before returning.
        QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }

    QStringList messages;

private:
    ErrorReportSink previous_;
};

} // namespace

TEST_F(ErrorReport, AnExceptionThatEndsACommandIsReportedAndTheProgramGoesOn) {
    bool laterCommandRan = false;
    RunAsCommand([] { throw EFOpenError("Did not find sourcefile in base PFF file"); });
    RunAsCommand([&] { laterCommandRan = true; });
    EXPECT_EQ(messages, QStringList{"Did not find sourcefile in base PFF file"});
    EXPECT_TRUE(laterCommandRan);
}

TEST_F(ErrorReport, AFailingButtonClickIsReportedAndTheButtonStillWorks) {
    QPushButton button("Extract");
    button.resize(100, 30);
    button.show();
    int clicks = 0;
    // Only the first click throws, so the second click proves the button still sends its signal
    // after a failure.
    QObject::connect(&button, &QPushButton::clicked, [&] {
        if (++clicks == 1)
            throw EReadError();
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(messages, QStringList{"Stream read error"});
}

TEST_F(ErrorReport, MessagesKeepTheirTextAndAnsiNamesAreShownReadably) {
    // The first path holds a code-page byte that is not valid UTF-8, the second is already UTF-8;
    // both must show as proper accented letters.
    RunAsCommand([] { throw EFCreateError("/tmp/out/caf\xE9.wav"); });
    RunAsCommand([] { throw EFCreateError("/tmp/\xC3\xA9t\xC3\xA9/a.wav"); });
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QString::fromUtf8("Cannot create file /tmp/out/caf\xC3\xA9.wav"));
    EXPECT_EQ(messages[1], QString::fromUtf8("Cannot create file /tmp/\xC3\xA9t\xC3\xA9/a.wav"));
}

TEST_F(ErrorReport, RunningOutOfMemoryReadsOutOfMemory) {
    RunAsCommand([] { throw std::bad_alloc(); });
    RunAsCommand([] { throw EOutOfMemory(); });
    EXPECT_EQ(messages, (QStringList{"Out of memory", "Out of memory"}));
}

// mine keeps the fixture's sink while the local one collects "one"; giving mine back sends "two"
// to messages.
TEST_F(ErrorReport, TheSinkCanBeReplacedAndGivenBack) {
    QStringList second;
    ErrorReportSink mine = SetErrorReportSink([&](const QString& m) { second << m; });
    RunAsCommand([] { throw Exception("one"); });
    SetErrorReportSink(mine);
    RunAsCommand([] { throw Exception("two"); });
    EXPECT_EQ(second, QStringList{"one"});
    EXPECT_EQ(messages, QStringList{"two"});
}
