// kov's --help, written for a person at an 80-column terminal rather than in CLI11's own layout:
//
//   Usage: kov render MODULE -o FILE [OPTIONS]     (the required options are in the usage line)
//     --ticks N           Number of timer interrupts to run after the start
//                         Takes a whole number from 0 to 1,000,000 (default 500)
//
// An option's value is named by its type name (`->type_name("FILE")`: FILE, SECONDS, HZ, N,
// EVENTS), never CLI11's TEXT or UINT; its range is the description of its check (see
// app/commands/option_checks.h), written on a line of its own with the default after it; options
// that exclude each other say so in words. Descriptions are wrapped at word boundaries; a command's
// footer (its examples) is printed as it is.
#ifndef KOV_APP_HELP_FORMAT_H
#define KOV_APP_HELP_FORMAT_H

#include <CLI/CLI.hpp>
#include <string>

namespace kov {

class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter();

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* option, bool is_positional) const override;
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* command) const override;
};

// The word that names an option's value ("FILE", "N"): its type name without the description of
// its check, which CLI11 appends after a colon.
std::string ValueWord(const CLI::Option& option);

// What the usage line shows of `command`, called `name` ("kov render"): "kov render MODULE -o FILE
// [OPTIONS]".
std::string Synopsis(const CLI::App& command, const std::string& name);

}  // namespace kov

#endif
