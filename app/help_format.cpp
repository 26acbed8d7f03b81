#include "app/help_format.h"

#include <cstddef>
#include <sstream>
#include <utility>
#include <vector>

namespace kov {

namespace {

// The help fits an 80-column terminal, with the last column free: some terminals break the line
// when a character lands in it.
constexpr std::size_t LineWidth = 79;
constexpr std::size_t OptionColumn = 24;   // where an option's description starts
constexpr std::size_t CommandColumn = 16;  // where a command's description starts in kov's list

// `text` broken at spaces into lines of at most `width` characters (a longer word is a line of its
// own); the line breaks it has are kept.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

// "  LEFT    description", the description from `column` on and wrapped there; LEFT has a line of
// its own when it reaches the column.
std::string TwoColumns(const std::string& left, const std::string& description,
                       std::size_t column) {
    std::string out = "  " + left;
    const std::vector<std::string> lines = Wrap(description, LineWidth - column);
    if (lines.empty()) return out + "\n";
    if (out.size() + 1 > column) {
        out += "\n";
        out.append(column, ' ');
    } else {
        out.resize(column, ' ');
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.append(column, ' ');
        out += lines[i] + "\n";
    }
    return out;
}

// The shortest way to give an option: "-o", else "--seconds".
std::string ShortestName(const CLI::Option& option) {
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    return option.get_name();
}

bool Hidden(const CLI::Option& option) {
    return option.get_group().empty();
}

}  // namespace

HelpFormatter::HelpFormatter() {
    label("Positionals", "Arguments");
    column_width(OptionColumn);
}

std::string ValueWord(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    return type.substr(0, type.find(':'));
}

std::string Synopsis(const CLI::App& command, const std::string& name) {
    std::string line = name;
    if (!command.get_subcommands([](const CLI::App*) { return true; }).empty()) {
        return line + " COMMAND ...";
    }
    bool more_options = false;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            const std::string word = option->get_name(true, false);
            line += " " + (option->get_required() ? word : "[" + word + "]");
        }
    }
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional() || Hidden(*option)) continue;
        if (option->get_required()) {
            line += " " + ShortestName(*option);
            if (option->get_items_expected_min() > 0) line += " " + ValueWord(*option);
        } else if (option != command.get_help_ptr()) {
            more_options = true;
        }
    }
    return more_options ? line + " [OPTIONS]" : line;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    // CLI11 puts a blank line after each group of options and another before the next.
    std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
    for (std::size_t blank; (blank = help.find("\n\n\n")) != std::string::npos;) {
        help.erase(blank, 1);
    }
    return help;
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const {
    return TwoColumns(make_option_name(option, is_positional) + make_option_opts(option),
                      make_option_desc(option), OptionColumn);
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
    if (is_positional) return option->get_name(true, false);
    std::string names;
    for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : option->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_positional()) return "";
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    if (option->get_items_expected_min() == 0) return "";  // a flag
    return " " + ValueWord(*option);
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    std::string text = option->get_description();
    if (!option->get_excludes().empty()) {
        std::string others;
        for (const CLI::Option* other : option->get_excludes()) {
            others += (others.empty() ? "" : " or ") + other->get_name();
        }
        text += " (not with " + others + ")";
    }
    // CLI11 appends the description of the option's check to its type name: "UINT:a whole number
    // from 0 to 1,000,000". It is the range, and goes on a line of its own: "Takes a whole number
    // from 0 to 1,000,000 (default 500)".
    const std::string type = option->get_type_name();
    const std::size_t colon = type.find(':');
    const std::string default_text = option->get_default_str();
    if (colon != std::string::npos && colon + 1 < type.size()) {
        text += "\nTakes " + type.substr(colon + 1);
    }
    if (!default_text.empty()) text += " (default " + default_text + ")";
    return text;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    return get_label("Usage") + ": " + Synopsis(*app, name) + "\n";
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    // A blank line between the description and the usage line.
    std::string text;
    for (const std::string& line : Wrap(app->get_description(), LineWidth)) text += line + "\n";
    return text.empty() ? text : text + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
    // The list of commands gives each one's first sentence; its own help has the rest.
    const std::string& description = command->get_description();
    const std::size_t end = description.find(". ");
    return TwoColumns(command->get_name(), description.substr(0, end), CommandColumn);
}

}  // namespace kov
