// CommandTable: the rows. Each command's operands, options, usage errors, --help lines, the
// database it needs and its handler (in BatchCommands, SiteCommands or DataCommands).
#include "cli/CommandTable.h"

#include "cli/BatchCommands.h"
#include "cli/DataCommands.h"
#include "cli/SiteCommands.h"

namespace porvik {

namespace {

// WholeNumber is a rule about form only: an optional sign, then digits. So 0, -3 or a position
// past the last listing has the right form too, and passing this row says nothing about whether a
// listing stands there.
constexpr OperandForm kPosition[] = {{"POS", OperandKind::WholeNumber, "1 for the first listing"}};
// FileName refuses an empty word, so backup "" is a usage error before a copy is tried.
constexpr OperandForm kTarget[] = {{"TARGET", OperandKind::FileName}};
// The true at the end is `repeats`: the operand may be given many times or not at all. That makes
// it the last one a command can have, and it is why the row of restore-deleted gives no `needs`
// text: without N the command lists instead of failing.
constexpr OperandForm kDeletedNumbers[] = {
    {"N", OperandKind::WholeNumber, "1 for the deleted listing listed first", true}};
// Shared by deploy, where it is an rsync target, and copy-to, where it is a database. All they
// have in common is that it must not be empty, so a stricter rule for one of them needs an array
// of its own.
constexpr OperandForm kDestination[] = {{"DESTINATION", OperandKind::FileName}};
// Word takes any word, also an empty one, unlike FileName above; what the word names is left to
// the import.
constexpr OperandForm kAccessFile[] = {{"MDBFILE", OperandKind::Word}};
// import-csv reads this file and export-csv writes it. The form is the same for both, and the
// `needs` text of each row says which is meant.
constexpr OperandForm kCsvFile[] = {{"CSVFILE", OperandKind::Word}};

// Without `once` a repeated --force is not refused; the second one adds nothing to the first.
constexpr OptionForm kBackupOptions[] = {{.name = "--force"}};
constexpr OptionForm kCopyOptions[] = {{.name = "--append", .once = true}};
// Listing and bringing back are two different runs of one command, so "restore-deleted --list 2"
// is refused rather than one half of it being dropped.
constexpr OptionForm kRestoreOptions[] = {{.name = "--list", .withoutOperands = true}};
// RunPublish looks these up by the same spelling, so a renamed option must change there as well.
// `choices` lets only classic or modern through to ThemeNamed. `nonEmpty` makes --base-url "" a
// usage error, and CheckBaseUrlOption then judges what the address looks like.
constexpr OptionForm kPublishOptions[] = {
    {.name = "--site", .value = "DIR", .once = true, .nonEmpty = true},
    {.name = "--keep-going", .once = true},
    {.name = "--theme", .value = "THEME", .once = true, .choices = "classic|modern"},
    {.name = "--base-url",
     .value = "URL",
     .once = true,
     .nonEmpty = true,
     .check = CheckBaseUrlOption},
};
// --quiet and --links may stand together: RunCheck passes --quiet on to the link check, which then
// prints its counts alone. Without --site the handler takes the current folder.
constexpr OptionForm kCheckOptions[] = {
    {.name = "--site", .value = "DIR", .once = true, .nonEmpty = true},
    {.name = "--quiet", .once = true},
    {.name = "--links", .once = true},
};
// --dry-run and --delete-orphans do not exclude each other; RunDeploy hands both to DeploySite.
constexpr OptionForm kDeployOptions[] = {
    {.name = "--site", .value = "DIR", .once = true, .nonEmpty = true},
    {.name = "--dry-run", .once = true},
    {.name = "--delete-orphans", .once = true},
};
// --map has no `once` because one is given for each field. Two for the same field are caught by
// CheckMapOption, which sees the values before it. Left out, --table means "porvik" and
// --hyperlinks means address; both defaults are in RunImportMdb, not here.
constexpr OptionForm kImportMdbOptions[] = {
    {.name = "--table", .value = "NAME", .once = true, .nonEmpty = true},
    {.name = "--map", .value = "FIELD=COLUMN", .check = CheckMapOption},
    {.name = "--hyperlinks", .value = "FORM", .once = true, .choices = "address|stored"},
    {.name = "--dry-run"},
};
// The '/' makes utf-8 and UTF-8 one value. RunImportCsv compares with both spellings of UTF-8 and
// takes every other value for Windows-1252, so a third encoding added here would be read as
// Windows-1252 until the handler knows it. As '|' and '/' divide the choices, neither can be
// offered as a delimiter in this text.
constexpr OptionForm kImportCsvOptions[] = {
    {.name = "--map", .value = "FIELD=COLUMN", .check = CheckMapOption},
    {.name = "--encoding",
     .value = "ENCODING",
     .once = true,
     .choices = "utf-8/UTF-8|windows-1252/Windows-1252"},
    {.name = "--delimiter", .value = "SEPARATOR", .once = true, .choices = ",|;|tab"},
    {.name = "--dry-run"},
};
constexpr OptionForm kExportCsvOptions[] = {{.name = "--bom"}};

// Written to follow the command's name and "needs", as in "write-page needs POS, the position of
// the listing (1 for the first)". The commands that take a single POS share it.
constexpr std::string_view kPositionNeeded = "POS, the position of the listing (1 for the first)";

// The order of the rows is the order of --help, and some texts depend on it: the usage of backup
// begins with the blank line that opens the second group, and the last lines under import-csv
// explain --map and --dry-run for import-mdb above it too. A row without `database` means
// Needs::Cursor; for the other kinds `cursor` is not set, so their handlers must not use it.
// set-password has no handler because RunCommandLine sends it to a hook before any batch command.
// Designated initializers must keep the order of CommandForm's fields.
constexpr CommandForm kCommands[] = {
    {.name = "write-index",
     .handler = RunWriteIndex,
     .usage = "  write-index          rewrite porvik.txt, the search index, from every listing\n"},
    {.name = "write-page",
     .operands = kPosition,
     .needs = kPositionNeeded,
     .takes = "one POS",
     .handler = RunWritePage,
     .usage = "  write-page POS       write the page of the listing at position POS (1 for the\n"
              "                       first) into sites/ and add its line to newsites.htm\n"},
    {.name = "write-menu-page",
     .operands = kPosition,
     .needs = kPositionNeeded,
     .takes = "one POS",
     .handler = RunWriteMenuPage,
     .usage = "  write-menu-page POS  the same with the menu page and its newsites.htm entry\n"},
    {.name = "export-email",
     .handler = RunExportEmail,
     .usage =
         "  export-email         rewrite email.txt with the e-mail address of every listing\n"},
    {.name = "publish",
     .options = kPublishOptions,
     .wording = Wording::Site,
     .handler = RunPublish,
     .usage = "  publish [--site DIR] [--keep-going] [--theme classic|modern] [--base-url URL]\n"
              "                       check, then write the whole site into DIR (default: the\n"
              "                       current folder): sites/FILENO.htm for every listing in the\n"
              "                       Write Page button's template (sites/ is made when missing),\n"
              "                       newsites.htm afresh with a line for each page, porvik.txt;\n"
              "                       never email.txt. When the check finds errors nothing is\n"
              "                       written, unless --keep-going leaves those listings out of\n"
              "                       the pages and newsites.htm. The support pages nosite.htm,\n"
              "                       vmain/nosite.htm, dranovex/index.htm, graphics/dranovex.gif\n"
              "                       are written when missing. --theme modern writes phone-ready\n"
              "                       UTF-8 pages and the list A to Z in pages of 1,000; with\n"
              "                       --base-url (the site's address) sitemap.xml and, when\n"
              "                       missing, robots.txt. Both are remembered in the database\n"},
    {.name = "check",
     .options = kCheckOptions,
     .wording = Wording::Site,
     .handler = RunCheck,
     .usage = "  check [--site DIR] [--quiet] [--links]\n"
              "                       list what would publish badly into DIR, one line per\n"
              "                       finding (position, FILENO, field), errors first; --quiet\n"
              "                       prints only the counts; exit 1 when there is an error.\n"
              "                       --links: every link and picture address of the pages in\n"
              "                       DIR that leads to no file of the site instead\n"},
    {.name = "deploy",
     .operands = kDestination,
     .options = kDeployOptions,
     .needs = "DESTINATION, where rsync puts the site (host:path, user@host:path or a folder)",
     .takes = "one DESTINATION",
     .wording = Wording::Site,
     .handler = RunDeploy,
     .usage = "  deploy [--site DIR] [--dry-run] [--delete-orphans] DESTINATION\n"
              "                       send the site published into DIR to DESTINATION by rsync\n"
              "                       (host:path, user@host:path or a folder), only the files\n"
              "                       that differ: the pages, newsites.htm as sites/newsites.htm,\n"
              "                       porvik.txt, the support pages, the sitemap, robots.txt,\n"
              "                       graphics/ and the listings' pictures; never email.txt, a\n"
              "                       database or a dot file. --dry-run lists what would be sent\n"
              "                       and changes nothing; --delete-orphans deletes there the\n"
              "                       pages no listing has\n"},
    {.name = "set-password",
     .database = Needs::StartUp,
     .usage = "  set-password         set the password that the login asks for\n"},
    {.name = "import-mdb",
     .operands = kAccessFile,
     .options = kImportMdbOptions,
     .needs = "MDBFILE, the Access database to read",
     .takes = "one file",
     .database = Needs::MayCreate,
     .wording = Wording::Data,
     .handler = RunImportMdb,
     .usage = "  import-mdb MDBFILE [--table NAME] [--map FIELD=COLUMN]...\n"
              "             [--hyperlinks address|stored] [--dry-run]\n"
              "                       append the listings of a table of an Access database\n"
              "                       (.mdb, .accdb; default table: porvik); a missing database\n"
              "                       is created. A hyperlink column gives the address it leads\n"
              "                       to; --hyperlinks stored keeps text#address#sub#tip\n"},
    {.name = "import-csv",
     .operands = kCsvFile,
     .options = kImportCsvOptions,
     .needs = "CSVFILE, the file to read",
     .takes = "one file",
     .database = Needs::MayCreate,
     .wording = Wording::Data,
     .handler = RunImportCsv,
     .usage = "  import-csv CSVFILE [--map FIELD=COLUMN]... [--encoding utf-8|windows-1252]\n"
              "             [--delimiter ,|;|tab] [--dry-run]\n"
              "                       append the listings of a CSV file whose first row names\n"
              "                       the columns; a missing database is created. Without\n"
              "                       --delimiter the first row decides: semicolons or tabs and\n"
              "                       no comma separate by that\n"
              "                       Columns feed the fields of their names (any letter case);\n"
              "                       --map FIELD=COLUMN adds or overrides one. --dry-run only\n"
              "                       reports. All or nothing: after an error nothing is added.\n"},
    {.name = "export-csv",
     .operands = kCsvFile,
     .options = kExportCsvOptions,
     .needs = "CSVFILE, the file to write",
     .takes = "one file",
     .wording = Wording::Data,
     .handler = RunExportCsv,
     .usage = "  export-csv CSVFILE [--bom]\n"
              "                       write every listing to a CSV file in UTF-8 (--bom: with a\n"
              "                       byte order mark, for spreadsheets)\n"},
    // The commands that keep listings safe, after a blank line in --help.
    {.name = "backup",
     .operands = kTarget,
     .options = kBackupOptions,
     .needs = "TARGET, the file to write the copy to",
     .takes = "one file name",
     .database = Needs::File,
     .handler = RunBackup,
     .usage = "\n"
              "  backup [--force] TARGET\n"
              "                       copy the database to the file TARGET, also while the\n"
              "                       window has it open (a server database: pg_dump's custom\n"
              "                       format); --force replaces an existing TARGET\n"},
    {.name = "delete",
     .operands = kPosition,
     .needs = kPositionNeeded,
     .takes = "one POS",
     .handler = RunDelete,
     .usage = "  delete POS           delete the listing at position POS; it is kept, so that\n"
              "                       restore-deleted can bring it back\n"},
    {.name = "restore-deleted",
     .operands = kDeletedNumbers,
     .options = kRestoreOptions,
     .handler = RunRestoreDeleted,
     .usage = "  restore-deleted [--list | N...]\n"
              "                       without N (or with --list): list the deleted listings,\n"
              "                       newest first, numbered from 1 (N, FILENO, NAME, time of\n"
              "                       the delete in UTC, separated by tabs); with N: bring\n"
              "                       those back, appended at the end of the table\n"},
    {.name = "copy-to",
     .operands = kDestination,
     .options = kCopyOptions,
     .needs = "DESTINATION, the database to copy into",
     .takes = "one DESTINATION",
     .handler = RunCopyTo,
     .usage = "  copy-to DESTINATION [--append]\n"
              "                       copy every listing, in order, and the deleted ones into\n"
              "                       the database DESTINATION (a file or a server URI; made\n"
              "                       when missing), all or nothing; one that holds listings\n"
              "                       is refused unless --append\n"},
    {.name = "history",
     .operands = kPosition,
     .needs = kPositionNeeded,
     .takes = "one POS",
     .handler = RunHistory,
     .usage = "  history POS          list the recorded changes of the listing at position POS,\n"
              "                       newest first: when, who, what, each field's old and new\n"
              "                       value (a server database; a file keeps none)\n"},
};

}  // namespace

// The span points at the constant table, so it and the rows behind it stay valid for the whole
// run.
std::span<const CommandForm> Commands() {
    return kCommands;
}

// The name must match whole and in the same letter case: "write-page" is found, "write" and
// "Write-Page" are not. The pointer leads into the constant table; the caller does not own it and
// may keep it.
const CommandForm* FindCommand(std::string_view name) {
    // The first match wins, so a second row with the same name would be listed by Commands() but
    // could not be reached here.
    for (const CommandForm& form : kCommands)
        if (form.name == name) return &form;
    // An empty name ends here as well, since no row has one.
    return nullptr;
}

// Looks only among the options of this one command: "--site" is found for publish and gives null
// for backup. The name carries its dashes and nothing after them, so "site" or "--site=DIR" does
// not match. The result points into the option arrays above, not into `form`, and so outlives a
// copied row.
const OptionForm* FindOption(const CommandForm& form, std::string_view name) {
    for (const OptionForm& option : form.options)
        if (option.name == name) return &option;
    // A command without options has an empty span and comes straight here. How the refusal is then
    // worded depends on the row's `wording`.
    return nullptr;
}

}  // namespace porvik
