// The subcommands of `kov`, and the one error type that ends a command with an exit code.
//
// Exit codes: 0 done; 1 the player refused the module; 2 bad input (a file that cannot be read or
// is not one the player can be given, bad usage) or output that cannot be written; 3 the simulated
// machine failed. A file or stream failure is an io::Error, which exits 2.
#ifndef KOV_APP_COMMANDS_COMMAND_H
#define KOV_APP_COMMANDS_COMMAND_H

#include <CLI/CLI.hpp>
#include <functional>
#include <stdexcept>
#include <string>

namespace kov {

// Ends a command: main prints "kov COMMAND: message" on standard error and exits with `code`.
class Failure : public std::runtime_error {
  public:
    Failure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

// Runs a command whose options have been parsed; returns its exit code, or throws Failure.
using CommandRun = std::function<int()>;

// One entry of main's table: the subcommand's name and the function (in app/commands/NAME.cpp)
// that gives `command` its description and options and returns what runs it.
struct Command {
    const char* name;
    CommandRun (*set_up)(CLI::App& command);
};

CommandRun SetUpTrace(CLI::App& command);
CommandRun SetUpView(CLI::App& command);
CommandRun SetUpRender(CLI::App& command);
CommandRun SetUpOplRender(CLI::App& command);
CommandRun SetUpPlay(CLI::App& command);
CommandRun SetUpInfo(CLI::App& command);
CommandRun SetUpDump(CLI::App& command);
CommandRun SetUpScreenshot(CLI::App& command);
CommandRun SetUpPack(CLI::App& command);

}  // namespace kov

#endif
