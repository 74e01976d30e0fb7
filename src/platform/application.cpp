/*
 * Routes exceptions that escape Qt event delivery to a replaceable error sink, which by default
 * shows a critical message box over the active window. notify catches std::exception,
 * ReportException turns it into text, and SetErrorReportSink swaps the sink and returns the
 * previous one.
 */
#include "platform/application.h"

#include "platform/ansi_text.h"

#include <QMessageBox>

#include <new>
#include <string>
#include <utility>

namespace shx {

namespace {

void ShowMessageBox(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          message);
}

ErrorReportSink& CurrentSink() {
    // A function-local static is created on first use, so a sink set before the first report is
    // kept.
    static ErrorReportSink sink = ShowMessageBox;
    return sink;
}

// Messages may carry names from the archives, which are ANSI bytes.
QString MessageText(const std::string& message) {
    const QByteArray bytes = QByteArray::fromStdString(message);
    // Bytes that survive a UTF-8 round trip unchanged are taken as UTF-8, and anything else is
    // decoded as ANSI, so archive names are not turned into replacement characters.
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        return QString::fromUtf8(bytes);
    return QString::fromStdString(AnsiToUtf8(message));
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportException(error);
    }
    // After an exception the event is reported as not handled.
    return false;
}

ErrorReportSink SetErrorReportSink(ErrorReportSink sink) {
    // An empty sink brings back the message box, so CurrentSink never holds an empty function.
    if (!sink)
        sink = ShowMessageBox;
    return std::exchange(CurrentSink(), std::move(sink));
}

void ReportException(const std::exception& error) {
    // For bad_alloc the sink gets a fixed text instead of the exception's own message.
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    CurrentSink()(outOfMemory ? QStringLiteral("Out of memory") : MessageText(error.what()));
}

} // namespace shx
