// shxtool: the command-line companion of shxtools, for players and mission
// makers who script their game folder. The command line and its dispatch live
// in shxtool_app.cpp; the commands in command_*.cpp.
#include "cli/shxtool_app.h"

int main(int argc, char** argv) {
    return shx::cli::RunShxtool(argc, argv);
}
