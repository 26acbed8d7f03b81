// kov: the host program around the viewer and the player, running them on a simulated PC.
//
// The table of subcommands, and the one place where errors become "kov COMMAND: message" and an
// exit code. The command line is checked in kov's own words before CLI11 reads it (see
// app/command_line.h), and --help is laid out by app/help_format.h. Then a kov::Failure exits
// with its own code; a usage error and every file or stream failure (kov::io::Error) exit 2, as
// does anything else a command lets escape (out of memory included). Standard output is checked
// once more before the exit, so output lost to a full disk or a closed pipe never ends in exit 0.
// Every message is made printable here (a file name or a source's text in it may hold a
// terminal's control sequences; see app/io/printable_text.h).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/commands/command.h"
#include "app/help_format.h"
#include "app/io/checked_stdout.h"
#include "app/io/cleanup_signals.h"
#include "app/io/error.h"
#include "app/io/printable_text.h"

namespace {

constexpr const char* Version = "kov 1.0";

// One line per subcommand; each is set up in app/commands/NAME.cpp.
constexpr kov::Command Commands[] = {
    {"trace", kov::SetUpTrace},   {"view", kov::SetUpView},
    {"render", kov::SetUpRender}, {"opl-render", kov::SetUpOplRender},
    {"play", kov::SetUpPlay},     {"screenshot", kov::SetUpScreenshot},
    {"info", kov::SetUpInfo},     {"dump", kov::SetUpDump},
    {"pack", kov::SetUpPack},     {"build", kov::SetUpBuild},
};

std::string ChosenCommand(const CLI::App& app) {
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? "kov" : "kov " + chosen.front()->get_name();
}

// "kov COMMAND: message" on standard error.
void Report(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), kov::io::PrintableText(message).c_str());
}

void Report(const CLI::App& app, const std::string& message) {
    Report(ChosenCommand(app), message);
}

// CLI11's refusal of what CheckCommandLine let through: a required argument missing (with the usage
// line), a value its check refuses (the check says what it must be).
std::string UsageError(const CLI::App& app, const CLI::ParseError& e) {
    std::string message = e.what();
    const auto chosen = app.get_subcommands();
    if (e.get_name() == "RequiredError" && !chosen.empty()) {
        message += " (usage: " + kov::Synopsis(*chosen.front(), ChosenCommand(app)) + ")";
    }
    return message;
}

// What kov --help ends with. The examples can be pasted into a shell as they are.
constexpr const char* KovFooter =
    "'kov help COMMAND' tells what a command takes, with examples.\n"
    "\n"
    "Examples:\n"
    "  kov view                          # the program: its picture, scrolling, music\n"
    "  kov play song.kov                 # listen to a module\n"
    "  kov render song.kov -o song.wav   # its sound as a file\n"
    "  kov help render                   # what render takes";

}  // namespace

int main(int argc, char** argv) {
    kov::io::InstallCleanupSignals();
    CLI::App app{
        "kov: the kovview DOS program (a text-mode picture that scrolls while a KOV module plays "
        "on the OPL2 FM chip) on a simulated PC, and the tools for its modules and pictures",
        "kov"};
    // Set before the commands are added: they take the formatter and the help flag from here.
    app.formatter(std::make_shared<kov::HelpFormatter>());
    app.set_help_flag("-h,--help", "Show this help");
    app.set_version_flag("-V,--version", Version, "Show kov's version");
    app.require_subcommand(1);
    int exit_code = 0;
    for (const kov::Command& command : Commands) {
        CLI::App* sub = app.add_subcommand(command.name);
        sub->group("Commands");
        sub->callback([run = command.set_up(*sub), &exit_code] { exit_code = run(); });
    }
    // Answered by CheckCommandLine before any parse; here to be listed, and for its own --help.
    std::string help_topic;
    CLI::App* help = app.add_subcommand(
        "help", "Show what a command takes, with examples; without a command, this list");
    help->group("Commands");
    help->add_option("COMMAND", help_topic, "The command to tell about");
    help->footer("Examples:\n  kov help\n  kov help render");
    app.footer(KovFooter);

    const kov::CommandLineCheck check =
        kov::CheckCommandLine(app, std::vector<std::string>(argv + 1, argv + argc));
    if (check.outcome == kov::CommandLineCheck::Outcome::Refuse) {
        Report(check.command, check.message);
        return 2;
    }
    bool reported = false;
    try {
        if (check.outcome == kov::CommandLineCheck::Outcome::Help) {
            std::cout << check.help_of->help(check.help_of == &app ? "" : "kov");
        } else {
            app.parse(argc, argv);
        }
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            exit_code = app.exit(e);  // --help and --version
        } else {
            // Usage errors exit 2, like the other refusals of bad input.
            Report(app, UsageError(app, e));
            exit_code = 2;
            reported = true;
        }
    } catch (const kov::Failure& e) {
        Report(app, e.what());
        exit_code = e.code();  // never a write failure, so a failing stdout is still reported
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", ChosenCommand(app).c_str());
        exit_code = 2;
        reported = true;
    } catch (const std::exception& e) {
        Report(app, e.what());
        exit_code = 2;
        reported = true;
    }
    try {
        kov::io::FinishStdout();
    } catch (const kov::io::Error& e) {
        // A write failure that the command reported already is not reported twice.
        if (!reported || exit_code == 0) Report(app, e.what());
        if (exit_code == 0) exit_code = 2;
    }
    return exit_code;
}
