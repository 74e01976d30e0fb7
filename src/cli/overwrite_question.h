// What extract does with a file that is already where an entry goes: keep it
// (-n), replace it (-f), or, on a terminal (standard input and standard
// error both), ask as unzip does: yes, no, all, none or rename. Not on a
// terminal, every such file is replaced.
#pragma once

#include "cli/commands.h"
#include "core/extraction.h"

#include <cstdio>
#include <functional>
#include <string>

namespace shx::cli {

class OverwriteQuestion {
public:
    // beforeAsking clears whatever stands on the terminal's last line (the
    // progress bar) before a question is put or a kept file is told of.
    OverwriteQuestion(Overwrite mode, std::string folder, Verbosity verbosity,
                      std::function<void()> beforeAsking, std::FILE* in = stdin);

    // The answer for the file at next.Path, which exists; a new name the
    // user gives becomes next.Path.
    ExistingFileAnswer operator()(ExtractedEntry& next);
    // False when every existing file is replaced anyway (-f, or no terminal).
    bool MayKeep() const {
        return mode_ == Overwrite::Never || (mode_ == Overwrite::AskOnATerminal && terminal_);
    }

private:
    ExistingFileAnswer Ask(ExtractedEntry& next);
    bool ReadLine(std::string& line);
    ExistingFileAnswer Keep(const ExtractedEntry& next, bool told);

    Overwrite mode_;
    std::string folder_;
    Verbosity verbosity_;
    std::function<void()> beforeAsking_;
    std::FILE* in_;
    bool terminal_;
};

} // namespace shx::cli
