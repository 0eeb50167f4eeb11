// CommandLine: reads porvik's words against the command table (CommandTable.cpp), checks them
// by the rows' forms and writes --help from the rows' usage lines.
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstddef>

#include "cli/CommandTable.h"
#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "files/PorvikError.h"

namespace porvik {

namespace {

/// A whole number as written: an optional sign, then decimal digits only.
bool IsWholeNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// True for a word read as an option: it starts with '-' and is neither "-" nor a number.
bool IsOptionWord(std::string_view word) {
    return word.starts_with('-') && word != "-" && !IsWholeNumber(word);
}

/// One option as given on the line, before it is checked.
struct GivenOption {
    const OptionForm* form = nullptr;
    std::string word = {};  ///< as written, "--site=out"
    std::string value = {};
    bool hasValue = false;
    bool foreign = false;  ///< an option of another command of the same family
};

/// The option `name` of another command worded like `form` (its family); null when none has it.
const OptionForm* FindFamilyOption(const CommandForm& form, std::string_view name) {
    if (form.wording == Wording::Plain) return nullptr;  // to them it is an unknown option
    for (const CommandForm& other : Commands()) {
        if (other.wording != form.wording) continue;
        if (const OptionForm* option = FindOption(other, name)) return option;
    }
    return nullptr;
}

/// The values of `choices` as --help names them, their first spellings: "a, b or c".
std::string ChoiceText(std::string_view choices) {
    std::vector<std::string_view> shown;
    for (std::size_t start = 0; start <= choices.size();) {
        std::size_t end = choices.find('|', start);
        if (end == std::string_view::npos) end = choices.size();
        const std::string_view choice = choices.substr(start, end - start);
        shown.push_back(choice.substr(0, choice.find('/')));
        start = end + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) text += i + 1 == shown.size() ? " or " : ", ";
        text += shown[i];
    }
    return text;
}

/// True when `value` is one of the spellings in `choices`.
bool IsChoice(std::string_view choices, std::string_view value) {
    for (std::size_t start = 0; start <= choices.size();) {
        std::size_t end = choices.find_first_of("|/", start);
        if (end == std::string_view::npos) end = choices.size();
        if (choices.substr(start, end - start) == value) return true;
        start = end + 1;
    }
    return false;
}

/// The usage error of one option as given, or "". `before` holds its earlier values.
std::string CheckOption(const CommandForm& form, const GivenOption& given,
                        const std::vector<std::string>& before) {
    const std::string command(form.name);
    const std::string prefix = command + ": ";
    const OptionForm& option = *given.form;
    const std::string name(option.name);
    if (given.foreign) {
        return form.wording == Wording::Site
                   ? command + " does not take the option \"" + given.word + "\""
                   : prefix + "unknown option \"" + given.word + "\"";
    }
    if (!option.value.empty() && !given.hasValue) {
        return prefix + name + " needs " +
               (form.wording == Wording::Data ? std::string("a value")
                                              : "a " + std::string(option.value));
    }
    if (option.once && !before.empty()) return prefix + name + " is given more than once";
    if (option.nonEmpty && given.value.empty())
        return prefix + name + " needs a " + std::string(option.value);
    if (!option.choices.empty() && !IsChoice(option.choices, given.value)) {
        return prefix + name + " is " + ChoiceText(option.choices) + ", not \"" + given.value +
               "\"";
    }
    if (option.check) {
        if (std::string error = option.check(given.value, before); !error.empty())
            return prefix + error;
    }
    return {};
}

/// The usage error of the operands of `line`, or "".
std::string CheckOperands(const CommandForm& form, const CommandLine& line) {
    const std::string command(form.name);
    // The Data commands put a colon after their name in every message.
    const std::string lead = command + (form.wording == Wording::Data ? ": " : " ");
    const std::vector<std::string>& words = line.operands;
    for (const auto& [name, value] : line.options) {
        const OptionForm* option = FindOption(form, name);
        if (option && option->withoutOperands && !words.empty()) {
            const OperandForm& operand = form.operands.front();
            return command + " takes " + name + " or " +
                   (operand.kind == OperandKind::WholeNumber ? "numbers " : "") +
                   std::string(operand.name) + ", not both";
        }
    }
    const bool repeats = !form.operands.empty() && form.operands.back().repeats;
    const std::size_t fixed = form.operands.size() - (repeats ? 1 : 0);
    if (words.size() < fixed) return lead + "needs " + std::string(form.needs);
    if (!repeats && words.size() > fixed) {
        return lead + "takes " + std::string(form.takes) + ", but \"" + words[fixed] + "\" follows";
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const OperandForm& operand = form.operands[std::min(i, form.operands.size() - 1)];
        if (operand.kind == OperandKind::WholeNumber && !IsWholeNumber(words[i])) {
            return command + ": " + std::string(operand.name) + " must be a whole number (" +
                   std::string(operand.hint) + "), not \"" + words[i] + "\"";
        }
        if (operand.kind == OperandKind::FileName && words[i].empty())
            return lead + "needs " + std::string(form.needs) + ", not an empty name";
    }
    return {};
}

/// The default database path for the usage text, or why there is none.
std::string DefaultDatabaseText() {
    try {
        return DirectoryCursor::DefaultDatabasePath().string();
    } catch (const PorvikError&) {
        return "none, the home folder is not known";
    }
}

}  // namespace

bool CommandLine::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [name](const auto& option) { return option.first == name; });
}

std::string CommandLine::Value(std::string_view name, std::string fallback) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    return fallback;
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [option, value] : options)
        if (option == name) values.push_back(value);
    return values;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    const auto fail = [&line](std::string message) {
        if (line.error.empty()) line.error = std::move(message);
    };
    bool optionsEnded = false;
    bool commandSeen = false;
    const CommandForm* form = nullptr;
    std::vector<GivenOption> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsEnded || !IsOptionWord(word)) {
            if (commandSeen) {
                line.operands.emplace_back(word);
            } else {
                commandSeen = true;
                line.command = word;
                form = FindCommand(word);
            }
            continue;
        }
        const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
        const std::string_view name = word.substr(0, equals);
        // The value after '=', else the next word, whatever it looks like.
        const auto takeValue = [&](GivenOption& option) {
            if (equals != std::string::npos) {
                option.value = word.substr(equals + 1);
                option.hasValue = true;
            } else if (i + 1 < argc) {
                option.value = argv[++i];
                option.hasValue = true;
            }
        };
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            line.help = true;
        } else if (word == "--version") {
            line.version = true;
        } else if (name == "--database") {
            GivenOption database{nullptr, std::string(word)};
            takeValue(database);
            if (database.value.empty()) {
                fail("--database needs a FILE");
            } else if (line.databaseGiven) {
                fail("--database is given more than once");
            }
            line.databaseGiven = true;
            line.database = database.value;
        } else {
            GivenOption option{form ? FindOption(*form, name) : nullptr, std::string(word)};
            if (!option.form && form) {
                option.form = FindFamilyOption(*form, name);
                option.foreign = option.form != nullptr;
            }
            const bool flagWithValue =
                option.form && option.form->value.empty() && equals != std::string::npos;
            if (!option.form || flagWithValue) {
                fail("unknown option \"" + std::string(word) + "\"");
                continue;
            }
            if (!option.form->value.empty()) takeValue(option);
            given.push_back(std::move(option));
        }
    }
    const bool ends = line.help || line.version;  // the command is not run: no need to check it
    if (commandSeen && !form && !ends) fail("unknown command \"" + line.command + "\"");
    for (const GivenOption& option : given) {  // given only after a command of the table
        // Checked up to the first error: a rule may read the values before it as well formed.
        if (!ends && line.error.empty())
            fail(CheckOption(*form, option, line.Values(option.form->name)));
        line.options.emplace_back(option.form->name, option.value);
    }
    if (form && !ends) fail(CheckOperands(*form, line));
    if (!line.databaseGiven) {
        try {
            line.database = DirectoryCursor::DefaultDatabasePath();
        } catch (const PorvikError& e) {  // no home folder: only --database can name one
            if (!ends) fail(std::string(e.what()) + " Name the database with --database FILE.");
        }
    }
    return line;
}

/// The field table for --help: each field's name and limit, what it holds and where the site
/// uses it, wrapped to 80 columns.
std::string FieldsHelp() {
    constexpr std::size_t kIndent = 19, kWidth = 80;
    std::string text =
        "\nFields of a listing (the columns of the table porvik; the number is the\n"
        "most characters the editor's box takes):\n";
    const auto wrapped = [&](std::string line, const std::string& words) {
        std::size_t at = 0;
        while (at < words.size()) {
            std::size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(at, end - at);
            if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line = std::string(kIndent, ' ');
            } else if (line.size() > kIndent) {
                line += ' ';
            }
            line += word;
            at = end + 1;
        }
        text += line + "\n";
    };
    for (const FieldDescription& f : FieldTable()) {
        std::string head = "  " + std::string(f.name);
        head.resize(15, ' ');
        const std::string limit = f.limit ? std::to_string(f.limit) : "-";
        head += std::string(3 - limit.size(), ' ') + limit + " ";
        wrapped(head, std::string(f.holds) + "; on the site: " + f.site);
    }
    return text;
}

std::string UsageText() {
    std::string text =
        "Usage: porvik [--database FILE] [COMMAND]\n"
        "\n"
        "Without a command, porvik opens the directory editor window.\n"
        "\n"
        "Commands, run in the current working folder without a window:\n";
    for (const CommandForm& form : Commands()) text += form.usage;
    return text +
           "\n"
           "Options:\n"
           "  --database FILE      the directory database (default: " +
           DefaultDatabaseText() +
           ");\n"
           "                       a postgresql:// or postgres:// URI names a server\n"
           "                       database (its password in ~/.pgpass, never in the URI)\n"
           "  -h, --help           show this text\n"
           "  --version            show the program's version\n" +
           FieldsHelp();
}

}  // namespace porvik
