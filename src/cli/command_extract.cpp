#include "cli/cli_output.h"
#include "cli/commands.h"
namespace shx::cli {
int RunExtract(const ExtractOptions&) {
    throw CommandError("extract is not available yet");
}
} // namespace shx::cli
