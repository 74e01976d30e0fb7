#include "cli/command_table.h"

namespace shx::cli {

// Each defined in its command_*.cpp.
extern const CommandSpec ListCommand, ExtractCommand, CatCommand, CheckCommand, MissionsCommand,
    ActivateCommand, DeactivateCommand, TerrainsCommand, SoundsCommand, AddCommand, ReplaceCommand,
    RenameCommand, RemoveCommand, CreateCommand, CompactCommand;

std::span<const CommandSpec* const> ShxtoolCommands() {
    static const CommandSpec* const commands[] = {
        &ListCommand,     &ExtractCommand,    &CatCommand,      &CheckCommand,  &MissionsCommand,
        &ActivateCommand, &DeactivateCommand, &TerrainsCommand, &SoundsCommand, &AddCommand,
        &ReplaceCommand,  &RenameCommand,     &RemoveCommand,   &CreateCommand, &CompactCommand,
    };
    return commands;
}

} // namespace shx::cli
