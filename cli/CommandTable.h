// CommandTable: the batch command line as one table, one row per command: its operands, its
// options and what each takes, its lines of --help, the database it needs and its handler.
// Parsing, checking, --help and the run all read these rows; a new command is a new row.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace porvik {

class BatchOperator;
class DirectoryCursor;
struct CommandLine;

/// One option of a command: a flag ("--force") or an option with a value ("--site DIR").
struct OptionForm {
    std::string_view name = {};   ///< "--site"
    std::string_view value = {};  ///< what the value is, "DIR"; empty for a flag
    bool once = false;            ///< refused when given twice ("--site is given more than once")
    bool nonEmpty = false;        ///< an empty value is refused ("--table needs a NAME")
    /// The values taken, '|' between them; a '/' adds another spelling of the same value
    /// ("utf-8/UTF-8|windows-1252"). Empty: any value.
    std::string_view choices = {};
    /// A rule of its own for each value (given the values before it); returns the usage error
    /// or "".
    std::string (*check)(const std::string& value,
                         const std::vector<std::string>& before) = nullptr;
    bool withoutOperands = false;  ///< refused beside operands ("takes --list or numbers N")
};

/// What an operand must be.
enum class OperandKind {
    Word,         ///< any word
    FileName,     ///< a word that is not empty
    WholeNumber,  ///< an optional sign, then digits
};

/// One operand of a command, in the order they follow it.
struct OperandForm {
    std::string_view name = {};  ///< "POS", "TARGET", "N"
    OperandKind kind = OperandKind::Word;
    std::string_view hint = {};  ///< WholeNumber: what 1 means, "1 for the first listing"
    bool repeats = false;        ///< the last operand, given any number of times (N...), also none
};

/// Which database a command needs.
enum class Needs {
    Cursor,     ///< an existing database, opened through the cursor
    File,       ///< an existing database file, not opened (backup copies it)
    MayCreate,  ///< a missing database is created (the imports)
    StartUp,    ///< no batch command: the start-up runs it (set-password)
};

/// How a command words its usage errors: the families of commands have always said them
/// a little differently, and their messages stay as they are.
enum class Wording {
    Plain,  ///< "write-page needs POS, ...", an option it lacks is an "unknown option"
    Site,   ///< "publish: --site needs a DIR", "check does not take the option ..."
    Data,   ///< "import-csv: needs CSVFILE, ...", "import-csv: unknown option ..."
};

/// What a handler runs with. `cursor` is set for the commands that need one (Needs::Cursor).
struct CommandRun {
    const CommandLine& line;
    DirectoryCursor* cursor;
    BatchOperator& op;
    std::ostream& err;  ///< messages and reports
    std::ostream& out;  ///< what a command lists
};

/// Runs the command; returns the exit code (0 success, 1 failure). Throws PorvikError.
using CommandHandler = int (*)(CommandRun& run);

/// One row of the table. A row is written with designated initializers, and what it leaves
/// out takes the defaults below.
struct CommandForm {
    std::string_view name;
    std::span<const OperandForm> operands = {};
    std::span<const OptionForm> options = {};
    std::string_view needs =
        {};  ///< the usage error without an operand: "POS, the position of ..."
    std::string_view takes = "no arguments";  ///< ... with one too many: "one POS"
    Needs database = Needs::Cursor;
    Wording wording = Wording::Plain;
    CommandHandler handler = nullptr;  ///< null for Needs::StartUp
    std::string_view usage = {};       ///< its lines of --help, each ending in a newline
};

/// Every command, in the order --help lists them.
std::span<const CommandForm> Commands();
/// The row of `name`; null when there is no such command.
const CommandForm* FindCommand(std::string_view name);
/// The option `name` of `form`; null when it has none.
const OptionForm* FindOption(const CommandForm& form, std::string_view name);

}  // namespace porvik
