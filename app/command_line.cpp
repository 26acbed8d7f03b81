#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <utility>

#include "app/help_format.h"

namespace kov {

namespace {

// The Levenshtein distance (insertions, deletions and substitutions).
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

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// How far a mistyped `word` is from `name`: 0 for the same letters in another case ("--Help",
// "-v" for "-V"), 1 for the beginning of the name ("--sec"), else the edit distance.
std::size_t Distance(std::string_view word, std::string_view name) {
    if (Lower(word) == Lower(name)) return 0;
    if (word.size() > 1 && name.substr(0, word.size()) == word) return 1;
    return EditDistance(word, name);
}

// The name among `names` that `word` was most likely meant to be, or "": within two edits, and
// fewer edits than the name has letters (so "-x" is not taken for "-o").
std::string Nearest(std::string_view word, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = 3;
    for (const std::string& name : names) {
        const std::size_t letters =
            name.size() - std::min(name.find_first_not_of('-'), name.size());
        const std::size_t d = Distance(word, name);
        if (d < best && d < letters) {
            best = d;
            nearest = name;
        }
    }
    return nearest;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

std::vector<const CLI::App*> CommandsOf(const CLI::App& kov) {
    return kov.get_subcommands([](const CLI::App*) { return true; });
}

const CLI::App* FindCommand(const CLI::App& kov, const std::string& word) {
    for (const CLI::App* command : CommandsOf(kov)) {
        if (command->get_name() == word) return command;
    }
    return nullptr;
}

std::string UnknownCommand(const CLI::App& kov, const std::string& word) {
    std::vector<std::string> names;
    for (const CLI::App* command : CommandsOf(kov)) names.push_back(command->get_name());
    const std::string nearest = Nearest(word, names);
    return "unknown command '" + word + "'" +
           (nearest.empty() ? " (the commands are " + JoinNames(names) + ")"
                            : "; did you mean '" + nearest + "'?");
}

// The options a person may give `app`, each by every name it has: "-o", "--output", ...
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option->get_group().empty()) continue;
        for (const std::string& s : option->get_snames()) names.push_back("-" + s);
        for (const std::string& l : option->get_lnames()) names.push_back("--" + l);
    }
    return names;
}

// `word` as given was no option of `app` (`app` called `name`, "kov" or "render").
std::string UnknownOption(const CLI::App& app, const std::string& name, const std::string& word) {
    std::string nearest = Nearest(word, OptionNames(app));
    // "-rate" for "--rate": a long option given with one dash.
    if (nearest.empty() && word.size() > 2 && word[1] != '-') {
        nearest = Nearest("-" + word, OptionNames(app));
    }
    if (!nearest.empty()) return "unknown option '" + word + "'; did you mean '" + nearest + "'?";
    std::vector<std::string> options;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_positional() && !option->get_group().empty()) {
            options.push_back(option->get_name());
        }
    }
    std::string message =
        "unknown option '" + word + "' (the options of " + name + " are " + JoinNames(options);
    if (app.get_parent() == nullptr) message += "; a command's own options go after its name";
    return message + ")";
}

// CLI11's own reading of a word: "--" ends the options; "--name[=value]" is a long option;
// "-x[...]" short ones, unless a digit follows the dash and no option is named by it (a negative
// number is a value); anything else is a value or a command.
enum class Word { EndOfOptions, Long, Short, Plain };

bool ValidFirstChar(char c) {
    return c != '-' && c != '!' && c != ' ' && c != '\n';
}

Word KindOf(const CLI::App& app, const std::string& word) {
    if (word == "--") return Word::EndOfOptions;
    if (word.size() > 2 && word[0] == '-' && word[1] == '-' && ValidFirstChar(word[2])) {
        return Word::Long;
    }
    if (word.size() > 1 && word[0] == '-' && ValidFirstChar(word[1])) {
        const bool digit = word[1] >= '0' && word[1] <= '9';
        if (!digit || app.get_option_no_throw(word.substr(0, 2)) != nullptr) return Word::Short;
    }
    return Word::Plain;
}

bool TakesValue(const CLI::Option& option) {
    return option.get_items_expected_min() > 0;
}

bool IsHelpOrVersion(const CLI::App& app, const CLI::Option* option) {
    return option == app.get_help_ptr() || option == app.get_help_all_ptr() ||
           option == app.get_version_ptr();
}

// One walk over the words, in the order CLI11 reads them.
class Walk {
  public:
    Walk(const CLI::App& kov, const std::vector<std::string>& args) : kov_(kov), args_(args) {}

    CommandLineCheck Run() {
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& word = args_[i_];
            const Word kind = positional_only_ ? Word::Plain : KindOf(*app_, word);
            bool stop = false;
            switch (kind) {
                case Word::EndOfOptions:
                    positional_only_ = true;
                    break;
                case Word::Long:
                    stop = LongOption(word);
                    break;
                case Word::Short:
                    stop = ShortOptions(word);
                    break;
                case Word::Plain:
                    stop = Plain(word);
                    break;
            }
            if (stop) return result_;
        }
        return Finish();
    }

  private:
    // Each returns true when the check is decided (a refusal, or help that CLI11 shows).
    bool Refuse(std::string message) {
        result_.outcome = CommandLineCheck::Outcome::Refuse;
        result_.message = std::move(message);
        return true;
    }

    // An option given by `name`; `value_attached` when its value came in the same word.
    bool Option(const std::string& name, bool value_attached) {
        const CLI::Option* option = app_->get_option_no_throw(name);
        if (option == nullptr || option->get_positional()) {
            return Refuse(UnknownOption(*app_, app_name_, name));
        }
        // --help and --version end the reading: CLI11 shows what they ask for.
        if (IsHelpOrVersion(*app_, option)) return true;
        for (const auto& [earlier, earlier_name] : given_) {
            if (earlier == option && TakesValue(*option)) {
                return Refuse("'" + name + "' is given twice");
            }
            if (earlier->get_excludes().count(const_cast<CLI::Option*>(option)) != 0 ||
                option->get_excludes().count(const_cast<CLI::Option*>(earlier)) != 0) {
                return Refuse("'" + name + "' cannot be given with '" + earlier_name + "'");
            }
        }
        given_.emplace_back(option, name);
        if (TakesValue(*option) && !value_attached) {
            // CLI11 takes the next word as the value, whatever it looks like.
            if (i_ + 1 == args_.size()) {
                return Refuse("'" + name + "' is missing its " + ValueWord(*option));
            }
            ++i_;
        }
        return false;
    }

    bool LongOption(const std::string& word) {
        const std::size_t equals = word.find('=');
        return Option(word.substr(0, equals), equals != std::string::npos);
    }

    // "-o FILE", "-oFILE", and flags run together ("-ab").
    bool ShortOptions(const std::string& word) {
        for (std::size_t k = 1; k < word.size(); ++k) {
            const std::string name = {'-', word[k]};
            if (app_->get_option_no_throw(name) == nullptr) {
                return Refuse(UnknownOption(*app_, app_name_, k == 1 ? word : name));
            }
            const bool value_attached = k + 1 < word.size();
            if (Option(name, value_attached)) return true;
            if (TakesValue(*app_->get_option_no_throw(name))) break;
        }
        return false;
    }

    bool Plain(const std::string& word) {
        if (app_ == &kov_) {
            const CLI::App* command = FindCommand(kov_, word);
            if (command == nullptr) return Refuse(UnknownCommand(kov_, word));
            app_ = command;
            app_name_ = word;
            result_.command = "kov " + word;
            given_.clear();
            return false;
        }
        const std::vector<const CLI::Option*> positionals =
            app_->get_options([](const CLI::Option* o) { return o->get_positional(); });
        if (positionals_given_ == positionals.size()) {
            return Refuse("unexpected argument '" + word +
                          "' (usage: " + Synopsis(*app_, result_.command) + ")");
        }
        positional_words_.push_back(word);
        ++positionals_given_;
        return false;
    }

    CommandLineCheck Finish() {
        if (app_ == &kov_) {
            std::vector<std::string> names;
            for (const CLI::App* command : CommandsOf(kov_)) names.push_back(command->get_name());
            Refuse("no command given; the commands are " + JoinNames(names) +
                   " (kov help tells what each does)");
            return result_;
        }
        if (app_name_ == "help") {
            // kov help [COMMAND]: the list of commands, or one command's help.
            const CLI::App* shown = &kov_;
            if (!positional_words_.empty()) {
                shown = FindCommand(kov_, positional_words_.front());
                if (shown == nullptr) {
                    Refuse(UnknownCommand(kov_, positional_words_.front()));
                    return result_;
                }
            }
            result_.outcome = CommandLineCheck::Outcome::Help;
            result_.help_of = shown;
        }
        return result_;
    }

    const CLI::App& kov_;
    const std::vector<std::string>& args_;
    std::size_t i_ = 0;
    const CLI::App* app_ = &kov_;
    std::string app_name_ = "kov";
    bool positional_only_ = false;
    std::vector<std::pair<const CLI::Option*, std::string>> given_;  // and the name given by
    std::size_t positionals_given_ = 0;
    std::vector<std::string> positional_words_;
    CommandLineCheck result_;
};

}  // namespace

CommandLineCheck CheckCommandLine(const CLI::App& kov, const std::vector<std::string>& args) {
    return Walk(kov, args).Run();
}

}  // namespace kov
