// Helpers of the windows' tests: answering modal dialogs, a process state
// (current folder and environment) that each test sets up and gives back.
#pragma once

#include "writers.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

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

// Sets an environment variable (or removes it for nullopt) until destroyed.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes folder the process's current folder until destroyed.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    QString saved_;
};

// An archive with count entries named E1.DAT, E2.DAT, ...
void WriteArchive(const std::filesystem::path& path, int count);

QString Native(const std::filesystem::path& path);

} // namespace shx::testing
