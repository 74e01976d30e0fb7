// shxtools: a tool for the PFF data archives of Stormhold Vanguard.
// "shxtools [PATH]": PATH is a game folder, or a PFF archive in one.
#include "platform/application.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    shx::TApplication application(argc, argv);
    shx::TApplication::setApplicationName(QStringLiteral("shxtools"));
    // The application has taken its own options out of argv by now.
    return shx::RunProgram(argc > 1 ? argv[1] : "");
}
