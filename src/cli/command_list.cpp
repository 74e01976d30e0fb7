#include "cli/cli_output.h"
#include "cli/commands.h"
namespace shx::cli {
int RunList(const ListOptions&) {
    throw CommandError("list is not available yet");
}
} // namespace shx::cli
