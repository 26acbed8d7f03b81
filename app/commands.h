// The subcommands of `kov`.
#ifndef KOV_APP_COMMANDS_H
#define KOV_APP_COMMANDS_H

#include <CLI/CLI.hpp>

namespace kov {

// Adds the subcommand to `app`; when it is chosen, its callback runs it and stores the exit code.
void AddTraceCommand(CLI::App& app, int& exit_code);
void AddViewCommand(CLI::App& app, int& exit_code);
void AddRenderCommands(CLI::App& app, int& exit_code);

}  // namespace kov

#endif
