// kov: the host program around the viewer and the player, running them on a simulated PC.
//
// The table of subcommands, and the one place where errors become "kov COMMAND: message" and an
// exit code: a kov::Failure exits with its own code; a usage error and every file or stream
// failure (kov::io::Error) exit 2, as does anything else a command lets escape (out of memory
// included). Standard output is checked once more before the exit, so output lost to a full disk
// or a closed pipe never ends in exit 0. Every message is made printable here (a file name or a
// source's text in it may hold a terminal's control sequences; see app/io/printable_text.h).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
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
    {"pack", kov::SetUpPack},
};

// The Levenshtein distance, for suggesting the subcommand a mistyped word was meant to be.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word that is not an option, when it names no subcommand: "unknown command 'trac'",
// with the nearest subcommand when one is close. Empty when the word is a subcommand or absent.
std::string UnknownCommand(const CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return "";
    const std::string word = argv[1];
    std::string names;
    std::string nearest;
    std::size_t best = 3;  // suggest only within two edits, or a name that begins with the word
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        const std::string& name = sub->get_name();
        if (name == word) return "";
        names += (names.empty() ? "" : ", ") + name;
        const std::size_t d = name.rfind(word, 0) == 0 ? 1 : EditDistance(word, name);
        if (d < best) {
            best = d;
            nearest = name;
        }
    }
    std::string message = "unknown command '" + word + "'";
    message +=
        nearest.empty() ? " (the commands are " + names + ")" : "; did you mean '" + nearest + "'?";
    return message;
}

std::string ChosenCommand(const CLI::App& app) {
    const auto chosen = app.get_subcommands();
    return chosen.empty() ? "kov" : "kov " + chosen.front()->get_name();
}

// "kov COMMAND: message" on standard error.
void Report(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ChosenCommand(app).c_str(),
                 kov::io::PrintableText(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    kov::io::InstallCleanupSignals();
    CLI::App app{"kov: the kovview module player and viewer on a simulated PC"};
    app.set_version_flag("--version", Version);
    app.require_subcommand(1);
    // CLI11's usage errors quote the words given, a file name among them.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return kov::io::PrintableText(CLI::FailureMessage::simple(failed, e),
                                      kov::io::LineBreaks::Keep);
    });
    int exit_code = 0;
    for (const kov::Command& command : Commands) {
        CLI::App* sub = app.add_subcommand(command.name);
        sub->callback([run = command.set_up(*sub), &exit_code] { exit_code = run(); });
    }

    if (const std::string unknown = UnknownCommand(app, argc, argv); !unknown.empty()) {
        std::fprintf(stderr, "kov: %s\nRun with --help for more information.\n",
                     kov::io::PrintableText(unknown).c_str());
        return 2;
    }
    bool reported = false;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version exit 0; usage errors exit 2, like the other refusals of bad input.
        const int code = app.exit(e);
        exit_code = code == 0 ? 0 : 2;
        reported = code != 0;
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
