// shxtools: a tool for the PFF data archives of Stormhold Vanguard.
// "shxtools [PATH...]": a game folder, or PFF archives to open.
#include "platform/application.h"
#include "shell/program.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Answered before the window toolkit starts, which needs a display.
    if (const auto information =
            shx::InformationRequested(std::vector<std::string>(argv + 1, argv + argc))) {
        std::cout << *information << std::flush;
        return std::cout ? 0 : 1;
    }
    shx::TApplication application(argc, argv);
    shx::TApplication::setApplicationName(QStringLiteral("shxtools"));
    // The application has taken its own options out of argv by now.
    return shx::RunProgram(std::vector<std::string>(argv + 1, argv + argc));
}
