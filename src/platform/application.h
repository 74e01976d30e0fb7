// The application object and the error report.
//
// A command that fails raises an exception; nothing in the windows catches it.
// It ends the command, reaches the event loop, and the application reports its
// message in a message box; the program then goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

namespace shx {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Where error reports go: by default a message box; tests put their own.
using ErrorReportSink = std::function<void(const QString& message)>;

// Installs sink (an empty one restores the message box); returns the previous one.
ErrorReportSink SetErrorReportSink(ErrorReportSink sink);

// Reports an exception that ended a command.
void ReportException(const std::exception& error);

} // namespace shx
