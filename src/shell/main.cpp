// shxtools: a tool for the PFF data archives of Stormhold Vanguard.
#include "platform/application.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    shx::TApplication application(argc, argv);
    shx::TApplication::setApplicationName(QStringLiteral("shxtools"));
    return shx::RunProgram();
}
