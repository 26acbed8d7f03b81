// kov: the host program around the viewer and the player, running them on a simulated PC.
#include <CLI/CLI.hpp>

#include "app/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"kov: the kovview module player and viewer on a simulated PC"};
    app.require_subcommand(1);
    int exit_code = 0;
    kov::AddTraceCommand(app, exit_code);
    kov::AddViewCommand(app, exit_code);
    kov::AddRenderCommands(app, exit_code);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Usage errors exit 2, like the other refusals of bad input.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    return exit_code;
}
