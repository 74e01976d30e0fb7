// shxtool's command line: every command of the table (command_table.h) as a
// subcommand with its options, the parse, and the run of the one command it
// chose.
#include "cli/shxtool_app.h"

#include "cli/cli_output.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#include "platform/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

namespace shx::cli {

namespace {

// -q and -v: the same two flags on shxtool itself and on every command.
struct VerbosityFlags {
    bool quiet = false;
    bool verbose = false;

    Verbosity Chosen() const {
        if (quiet)
            return Verbosity::Quiet;
        return verbose ? Verbosity::Verbose : Verbosity::Normal;
    }
};

void AddVerbosity(CLI::App& command, VerbosityFlags& flags) {
    auto* quiet =
        command.add_flag("-q,--quiet", flags.quiet,
                         "Say only what was asked for (names only, for lists) and errors");
    command
        .add_flag("-v,--verbose", flags.verbose,
                  "Say more: column names, every file written, the archive written to")
        ->excludes(quiet);
}

// A command's subcommand on the parser, and the run its options feed.
struct Registered {
    const CLI::App* subcommand = nullptr;
    CommandRun run;
};

std::vector<Registered> RegisterCommands(CLI::App& app, VerbosityFlags& flags) {
    std::vector<Registered> registered;
    for (const CommandRow* row : ShxtoolCommands()) {
        CLI::App* command = app.add_subcommand(row->name, row->summary);
        CommandRun run = row->addOptions(*command);
        AddVerbosity(*command, flags);
        registered.push_back({command, std::move(run)});
    }
    return registered;
}

// The run of the one command the parsed line chose. The parser requires
// one, so a line without a registered one is a fault of the program.
const CommandRun& ChosenRun(const CLI::App& app, const std::vector<Registered>& registered) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    for (const Registered& command : registered)
        if (parsed.size() == 1 && parsed.front() == command.subcommand)
            return command.run;
    throw UsageError("no command given");
}

size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command nearest to a mistyped one: one that starts with it, or the
// closest within two edits; empty when none is near.
std::string NearestCommand(std::string_view typed) {
    std::string nearest;
    size_t best = 3;
    for (const CommandRow* row : ShxtoolCommands()) {
        const std::string_view command = row->name;
        const size_t distance =
            command.starts_with(typed) && !typed.empty() ? 0 : EditDistance(typed, command);
        if (distance < best) {
            best = distance;
            nearest = command;
        }
    }
    return nearest;
}

// "list, extract, ... and compact": every command's name, for the sentence
// that tells them.
std::string CommandList() {
    const auto commands = ShxtoolCommands();
    std::string list;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i > 0)
            list += i + 1 == commands.size() ? " and " : ", ";
        list += commands[i]->name;
    }
    return list;
}

// A first word that is no command is told before parsing, with the nearest
// command: the parser's own words ("The following arguments were not
// expected") would not say what went wrong.
void RequireKnownCommand(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("-"))
            continue;
        const auto commands = ShxtoolCommands();
        if (std::any_of(commands.begin(), commands.end(),
                        [&](const CommandRow* row) { return word == row->name; }))
            return;
        const std::string nearest = NearestCommand(word);
        throw UsageError("unknown command \"" + std::string(word) + "\"; " +
                         (nearest.empty() ? "the commands are " + CommandList()
                                          : "did you mean " + nearest + "?"));
    }
}

// CLI11 reads an argument wholly in brackets as a list of its own ("[a,b]" as
// a and b, "[ab]" as ab, "[]" as nothing), yet a pattern such as [ab] or a
// name must reach the matcher as typed. Such an argument goes to the parser
// with a NUL after it, which no argument of a real command line can hold, and
// every option takes it off again before its value is read.
constexpr char Mark = '\0';

bool ReadAsAList(std::string_view argument) {
    return argument.size() >= 2 && argument.front() == '[' && argument.back() == ']';
}

// The arguments after the program's name, last first, as CLI11 takes them.
std::vector<std::string> ArgumentsForParser(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = argc - 1; i > 0; --i) {
        arguments.emplace_back(argv[i]);
        if (ReadAsAList(arguments.back()))
            arguments.back() += Mark;
    }
    return arguments;
}

void UnmarkValues(CLI::App& app) {
    for (CLI::Option* option : app.get_options())
        option->transform(CLI::Validator(
            [](std::string& value) {
                if (!value.empty() && value.back() == Mark)
                    value.pop_back();
                return std::string();
            },
            ""));
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        UnmarkValues(*command);
}

// A parser's message that quotes arguments, as they were typed.
std::string WithoutMarks(std::string text) {
    std::erase(text, Mark);
    return text;
}

// The parser's complaint as a usage error of shxtool's own: "shxtool: ..."
// and where the usage is told.
int ReportParseError(const CLI::App& app, const CLI::ParseError& error) {
    std::string command;
    for (const CLI::App* sub : app.get_subcommands())
        command = sub->get_name();
    std::string message = error.what();
    if (dynamic_cast<const CLI::RequiredError*>(&error) && app.get_subcommands().empty()) {
        // Without a command an unknown option is what went wrong: told as a
        // command tells its own.
        const std::vector<std::string> unknown = app.remaining(false);
        message = unknown.empty() ? "no command given" : CLI::ExtrasError(unknown).what();
    }
    Complain(WithoutMarks(message));
    Complain("see \"shxtool " + (command.empty() ? std::string() : command + " ") +
             "--help\" for the usage");
    return ExitUsage;
}

} // namespace

int RunShxtool(int argc, const char* const* argv) {
    CLI::App app{"shxtool: list, extract, check and change the PFF archives of Stormhold "
                 "Vanguard.",
                 "shxtool"};
    app.set_version_flag("--version", std::string("shxtool ") + SHX_VERSION);
    app.require_subcommand(1);
    VerbosityFlags verbosity;
    AddVerbosity(app, verbosity);
    const std::vector<Registered> commands = RegisterCommands(app, verbosity);
    UnmarkValues(app);

    try {
        RequireKnownCommand(argc, argv);
        app.parse(ArgumentsForParser(argc, argv));
    } catch (const UsageError& error) {
        Complain(error.what());
        return ExitUsage;
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error) == 0 ? ExitOk : ExitUsage; // --help, --version
        return ReportParseError(app, error);
    }
    if (verbosity.quiet && verbosity.verbose) {
        Complain("-q and -v ask for opposite things; give one");
        return ExitUsage;
    }
    try {
        return ChosenRun(app, commands)(verbosity.Chosen());
    } catch (const UsageError& error) {
        Complain(error.what());
        return ExitUsage;
    } catch (const CommandError& error) {
        Complain(error.what());
    } catch (const shx::Exception& error) {
        Complain(error.what());
    }
    return ExitFailed;
}

} // namespace shx::cli
