// The subcommands of `kov`, and the one error type that ends a command with an exit code.
//
// Exit codes, one rule for every command (the README's "Exit codes" table):
//   0  done;
//   1  this machine lacks what the run needs: a sound device, a window or a terminal to show the
//      program in, the OPL2 (which trace --no-opl takes away); nothing given was at fault;
//   2  something given is wrong: bad usage, an input that cannot be read or is refused (not a
//      module, a source with a fault, a module the check or the player refuses), an output that is
//      refused (an input, a folder, another type) or cannot be written;
//   3  the simulated machine could not finish the run (a fault, an interrupt storm, a program that
//      did not end at Esc).
// A file or stream failure is an io::Error, which exits 2.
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
CommandRun SetUpBuild(CLI::App& command);

}  // namespace kov

#endif
