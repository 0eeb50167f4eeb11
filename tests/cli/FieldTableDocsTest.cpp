// Tests that the field table of the engine is the one the documents show: --help names every
// field with its limit and what it holds, and the README's table and the manual page's FIELDS
// section have each field's row as the table says (a change on one side only fails here).
#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "directory/Listing.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

std::string Limit(const FieldDescription& f, const char* none) {
    return f.limit ? std::to_string(f.limit) : none;
}

/// `text` with every run of blanks and line ends as one blank (--help wraps its lines).
std::string OneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

TEST(FieldTableDocs, HelpListsEveryField) {
    const std::string help = OneLine(UsageText());
    for (const FieldDescription& f : FieldTable()) {
        const std::string entry =
            std::string(f.name) + " " + Limit(f, "-") + " " + f.holds + "; on the site: " + f.site;
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
}

TEST(FieldTableDocs, ReadmeTableAndManualPageFollowTheTable) {
    const std::string readme = ReadBytes(PORVIK_SOURCE_DIR "/README.md");
    const std::string man = ReadBytes(PORVIK_SOURCE_DIR "/packaging/man/porvik.1.scd");
    std::string rows, entries;
    for (const FieldDescription& f : FieldTable()) {
        rows += "| `" + std::string(f.name) + "` | " + (*f.label ? f.label : "(none)") + " | " +
                Limit(f, "none") + " | " + f.holds + " | " + f.site + " |\n";
        entries += "*" + std::string(f.name) + "* " + Limit(f, "-") + "\n\t" + f.holds +
                   "; on the site: " + f.site + ".\n\n";
    }
    EXPECT_NE(readme.find("| Field | Label | Limit | What it holds | On the site |\n"
                          "|---|---|---|---|---|\n" +
                          rows),
              std::string::npos)
        << "README.md's table of the fields differs from the engine's; it should read:\n"
        << rows;
    EXPECT_NE(man.find(entries), std::string::npos)
        << "the manual page's FIELDS differ from the engine's; they should read:\n"
        << entries;
}

}  // namespace
}  // namespace porvik::test
