// The command line read once before CLI11 parses it, so that kov answers a slip in its own words:
// an unknown command or option with the name it was probably meant to be ("kov render: unknown
// option '--rat'; did you mean '--rate'?"), an option missing its value, two options that exclude
// each other, a word too many, no command at all; and `kov help [COMMAND]`. What passes is parsed
// by CLI11, whose remaining refusals (a required argument missing, a value out of range) main
// prefixes the same way.
#ifndef KOV_APP_COMMAND_LINE_H
#define KOV_APP_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kov {

struct CommandLineCheck {
    enum class Outcome {
        Parse,   // nothing wrong seen: CLI11 parses it
        Help,    // `kov help [COMMAND]`: show `help_of`'s help on standard output
        Refuse,  // a usage error: "`command`: `message`", exit 2
    };
    Outcome outcome = Outcome::Parse;
    std::string command = "kov";  // "kov" or "kov COMMAND": the prefix of kov's messages
    const CLI::App* help_of = nullptr;
    std::string message;
};

// `kov` is the program's CLI::App with its subcommands set up; `args` are the words after the
// program's name.
CommandLineCheck CheckCommandLine(const CLI::App& kov, const std::vector<std::string>& args);

}  // namespace kov

#endif
