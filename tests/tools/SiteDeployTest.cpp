// Tests of the deploy: which files of a site folder are sent under which names, the refused
// destinations, and real rsync runs into a local folder (only what differs sent, dry runs and
// the orphans' deletion, rsync's failures reported).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "files/PorvikError.h"
#include "tests/files/FailureHelpers.h"
#include "tests/support/TempFolder.h"
#include "tools/DeployFiles.h"
#include "tools/SiteDeploy.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

/// Every file below `folder` (relative names) with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // Keyed by relative path with forward slashes, so two folders in different places can be
    // compared as a whole, names and contents at once.
    std::map<std::string, std::string> files;
    // The directory iterator would throw on a missing folder; an empty map lets such a destination
    // be compared like one without files.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // This test follows symbolic links, so a link that had been sent would appear under its
        // own name with the bytes of its target. Folders are not listed, so an empty one goes
        // unnoticed.
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = ReadBytes(entry.path());
    }
    return files;
}

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    WriteBytes(file, bytes);
}

/// A site folder as publishing and an operator leave it: the site's files among others that
/// must stay at home (the database inside it, e-mail list, settings, temporary and dot files,
/// links, a page no listing has).
class DeployTest : public testing::Test {
  protected:
    void SetUp() override {
        const fs::path s = site_.path();
        // The database under a name no rule knows, in a folder that is sent whole.
        fs::create_directories(s / "graphics");
        // Picture paths are taken relative to sites/. The first loses its "?v=2" and means
        // sites/pics/one.gif, and the second climbs to graphics/two.gif. The other three must add
        // nothing: a web address, a private file inside the site folder, and a path that leaves
        // the site folder.
        AddListings(s / "graphics/city.data",
                    {MakeListing({{FILENO, "1"}, {NAME, "One"}, {GRAPHICS, "pics/one.gif?v=2"}}),
                     MakeListing({{FILENO, "2"}, {NAME, "Two"}, {GRAPHICS, "../graphics/two.gif"}}),
                     MakeListing({{FILENO, "3"}, {GRAPHICS, "http://x.example/a.gif"}}),
                     MakeListing({{FILENO, "4"}, {GRAPHICS, "../email.txt"}}),
                     MakeListing({{FILENO, "5"}, {GRAPHICS, "../../outside.gif"}})});
        // Pages 1 and 2 belong to listings with those file numbers. No listing has the number
        // "old", which makes old.htm an orphan.
        Put(s / "sites/1.htm", "page one");
        Put(s / "sites/2.htm", "page two");
        Put(s / "sites/old.htm", "orphan");
        Put(s / "sites/.1.htm.tmp-99-0-0", "temp");
        Put(s / "sites/pics/one.gif", "GIF1");
        Put(s / "sites/notes.txt", "not named by any listing");
        // Lies in the top folder here but is sent as sites/newsites.htm, where its relative link
        // to 1.htm finds the page beside it.
        Put(s / "newsites.htm", "<a href=\"1.htm\">One<br>\r\n");
        Put(s / "porvik.txt", "index");
        Put(s / "robots.txt", "robots");
        Put(s / "sitemap.xml", "map");
        Put(s / "graphics/dranovex.gif", "logo");
        Put(s / "graphics/two.gif", "GIF2");
        Put(s / "graphics/.hidden", "dot");
        Put(s / "dranovex/index.htm", "search");
        Put(s / "vmain/nosite.htm", "nosite");
        for (const char* home : {"email.txt", "porvik.conf", "porvik.db", "porvik.db-journal",
                                 "old.mdb", ".htaccess", "notes.txt"})
            Put(s / home, "private");
        Put(site_.path().parent_path() / (site_.path().filename().string() + "-outside.gif"), "x");
        // Listing 3 exists, so this name alone would qualify as a page; it must be left out
        // because it is a link. The other two links check the same for a folder sent whole and for
        // the top folder.
        fs::create_symlink("/etc/passwd", s / "sites/3.htm");
        fs::create_symlink("/etc/passwd", s / "graphics/link.gif");
        fs::create_symlink("/etc/passwd", s / "nosite.htm");
        // A folder with a page's name, to show that the ending .htm is not enough to be treated as
        // a page.
        fs::create_directories(s / "sites/dir.htm");
        cursor_ = std::make_unique<DirectoryCursor>(s / "graphics/city.data");
    }

    // Runs a deploy with the options the tests vary and leaves the rsync program at its default.
    // The output lines of successive calls gather in lines_, which is not cleared in between.
    DeployReport Deploy(const fs::path& destination, bool dryRun = false, bool orphans = false) {
        DeployOptions options;
        options.site = site_.path();
        options.destination = destination.string();
        options.dryRun = dryRun;
        options.deleteOrphans = orphans;
        options.output = [this](const std::string& line) { lines_.push_back(line); };
        return DeploySite(*cursor_, options);
    }

    TempFolder site_;
    TempFolder server_;
    // Declared after the two folders and therefore destroyed before them, so the database is
    // closed before the folder object that holds it goes.
    std::unique_ptr<DirectoryCursor> cursor_;
    std::vector<std::string> lines_;
};

/// The site of the fixture under its server names, with the bytes of each file.
const std::map<std::string, std::string>& ExpectedSite() {
    // These eleven entries are the complete result, so a comparison also catches a file too many,
    // such as the database in graphics/. Two.gif appears once although both its folder and a
    // listing ask for it.
    static const std::map<std::string, std::string> site = {
        {"dranovex/index.htm", "search"},
        {"graphics/dranovex.gif", "logo"},
        {"graphics/two.gif", "GIF2"},
        {"porvik.txt", "index"},
        {"robots.txt", "robots"},
        {"sitemap.xml", "map"},
        {"sites/1.htm", "page one"},
        {"sites/2.htm", "page two"},
        {"sites/newsites.htm", "<a href=\"1.htm\">One<br>\r\n"},
        {"sites/pics/one.gif", "GIF1"},
        {"vmain/nosite.htm", "nosite"},
    };
    return site;
}

TEST_F(DeployTest, SendsTheSiteFilesUnderTheirServerNamesAndNothingElse) {
    const DeploySet set = SiteFilesToDeploy(*cursor_, site_.path());
    std::map<std::string, std::string> names;
    // The bytes are read from the source but filed under the target name, so a right name fed from
    // the wrong file would fail too.
    for (const DeployFile& f : set.files) names[f.target] = ReadBytes(f.source);
    EXPECT_EQ(names, ExpectedSite());
    // Being left out is not the same as being an orphan: 3.htm is a link whose number a listing
    // has, and dir.htm is a folder, so neither may become a candidate for deletion on the server.
    EXPECT_EQ(set.orphans, std::vector<std::string>{"old.htm"});
    // What a rule sending sites/*.htm must leave out: the orphan, the link, the folder.
    EXPECT_EQ(set.notPages, (std::vector<std::string>{"3.htm", "dir.htm", "old.htm"}));
}

// Three kinds of rule meet here: an exact file name in whatever folder, a database ending
// regardless of case ("A.DB"), and a dot at the start of some part of the path, be it the folder
// in "graphics/.x/y.gif" or the file itself.
TEST(NeverDeployed, KeepsPrivateFilesAtHome) {
    for (const char* name : {"email.txt", "sites/email.txt", "porvik.conf", "city.db", "A.DB",
                             "x.sqlite3", "x.db-wal", "data.mdb", "data.accdb", ".htaccess",
                             "sites/.7.htm.tmp-1-2-3", ".git/config", "graphics/.x/y.gif"})
        EXPECT_TRUE(NeverDeployed(name)) << name;
    // Near misses that must still be sent: "db" as the name and not the ending, an ending that
    // merely begins with .db, and email.txt as the front part of a longer name.
    for (const char* name :
         {"sites/7.htm", "porvik.txt", "graphics/db.gif", "sites/a.dbx", "sites/email.txt.htm"})
        EXPECT_FALSE(NeverDeployed(name)) << name;
}

TEST(DestinationRefusal, RefusesWhatRsyncOrSshWouldReadAsAnOption) {
    TempFolder site;
    struct Case {
        std::string destination;
        bool refused;
    };
    const Case cases[] = {
        {"host:/srv/www", false},
        {"user@host:/srv/www", false},
        {"rsync://host/module/", false},
        {"/srv/www", false},
        {"./-odd", false},
        {"", true},
        {"-e sh -c reboot", true},
        {"--rsh=evil", true},
        {"-oProxyCommand=x:path", true},
        {"user@-oProxyCommand=x:path", true},
        {"rsync://-x/module", true},
        {"host:/a\nb", true},
        {site.path().string(), true},
        {(site / "sites").string(), true},
        {site.path().string() + "/../" + site.path().filename().string() + "/out", true},
    };
    // DestinationRefusal returns the reason as text, and an empty text means that the destination
    // is accepted.
    for (const Case& c : cases)
        EXPECT_EQ(!DestinationRefusal(c.destination, site.path()).empty(), c.refused)
            << c.destination;
    // A sibling folder whose name merely starts with the site's name is not inside it; a plain
    // comparison of leading characters would refuse it wrongly.
    EXPECT_TRUE(DestinationRefusal(site.path().string() + "-copy", site.path()).empty());
}

TEST_F(DeployTest, SendsOnlyWhatDiffersAndRemembersTheDestination) {
    const fs::path dest = server_ / "www";
    const DeployReport first = Deploy(dest);
    EXPECT_EQ(first.offered, 11);
    EXPECT_EQ(first.sent.size(), 11u);
    EXPECT_EQ(first.transferred, 11);
    EXPECT_EQ(Tree(dest), ExpectedSite());  // no link followed, nothing private sent
    // The destination is read back through the cursor, after a deploy that succeeded.
    EXPECT_EQ(RememberedDestination(*cursor_), dest.string());

    // The new text is longer than the old, so rsync sees a difference by size even if both files
    // carry the same time.
    Put(site_ / "sites/2.htm", "page two, edited");
    const DeployReport second = Deploy(dest);
    EXPECT_EQ(second.sent, std::vector<std::string>{"sites/2.htm"});
    EXPECT_EQ(second.transferred, 1);
    EXPECT_EQ(Tree(dest)["sites/2.htm"], "page two, edited");
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), "send sites/2.htm"), lines_.end());
}

TEST_F(DeployTest, DryRunChangesNothingOnEitherSide) {
    const fs::path dest = server_ / "www";
    Deploy(dest);
    // Gives the dry run something to delete as well as something to send, so both parts of its
    // report can be checked.
    Put(dest / "sites/old.htm", "orphan on the server");
    Put(site_ / "sites/1.htm", "page one, edited");
    // This snapshot includes the database in graphics/, so a dry run that stored something there
    // would show up as changed bytes.
    const auto home = Tree(site_.path());
    const auto there = Tree(dest);
    const DeployReport report = Deploy(dest, /*dryRun=*/true, /*orphans=*/true);
    EXPECT_EQ(report.sent, std::vector<std::string>{"sites/1.htm"});
    EXPECT_EQ(report.deleted, std::vector<std::string>{"sites/old.htm"});
    EXPECT_EQ(Tree(site_.path()), home);
    EXPECT_EQ(Tree(dest), there);
    // A first dry run to a new place neither makes it nor remembers it.
    Deploy(server_ / "new", /*dryRun=*/true);
    EXPECT_FALSE(fs::exists(server_ / "new"));
    // The dry run to "new" came last, yet the destination of the real deploy must still be the
    // remembered one.
    EXPECT_EQ(RememberedDestination(*cursor_), dest.string());
}

TEST_F(DeployTest, DeletesOnlyTheOrphanedPagesAndOnlyWhenAsked) {
    const fs::path dest = server_ / "www";
    Put(dest / "sites/old.htm", "orphan on the server");
    // An orphan is a page found in the site folder without a listing. This file exists on the
    // server alone, so it is not reported and must survive.
    Put(dest / "sites/by-hand.htm", "a page the server has, not the site folder");
    Put(dest / "cgi-bin/dranovexs", "program");
    Put(dest / "index.html", "server's own");
    // Read as a wildcard pattern, this name would match "odd 11.htm", since [1] takes the first 1
    // and * the second, but not the file itself, whose bracket is a literal character. The name
    // must therefore be escaped before it reaches an rsync rule.
    Put(site_ / "sites/odd [1]*.htm", "orphan with wildcard characters");
    Put(dest / "sites/odd [1]*.htm", "on the server");
    Put(dest / "sites/odd 11.htm", "matched by the unescaped pattern only");
    // The first deploy runs without the orphan option: old.htm stays on the server and nothing is
    // reported as deleted.
    EXPECT_TRUE(Deploy(dest).deleted.empty());
    EXPECT_TRUE(fs::exists(dest / "sites/old.htm"));
    const DeployReport report = Deploy(dest, false, /*orphans=*/true);
    // Orphans are named relative to sites/, whereas the deleted files below carry their path from
    // the destination folder.
    EXPECT_EQ(report.orphans, (std::vector<std::string>{"odd [1]*.htm", "old.htm"}));
    std::vector<std::string> deleted = report.deleted;
    // Sorted first, so the test does not depend on the order in which the deletions are reported.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"sites/odd [1]*.htm", "sites/old.htm"}));
    for (const char* gone : {"sites/old.htm", "sites/odd [1]*.htm"})
        EXPECT_FALSE(fs::exists(dest / gone)) << gone;
    for (const char* kept : {"sites/by-hand.htm", "cgi-bin/dranovexs", "index.html",
                             "sites/odd 11.htm", "sites/1.htm"})
        EXPECT_TRUE(fs::exists(dest / kept)) << kept;
}

TEST_F(DeployTest, FailuresNameTheReason) {
    // rsync's own reason, and its exit status.
    const PorvikError missing = ErrorOf([&] { Deploy(server_ / "no/such/folder"); });
    // Rsync creates the last folder of a destination but not missing folders above it, so "www"
    // works in the other tests while "no/such/folder" fails.
    EXPECT_EQ(missing.kind(), PorvikError::Kind::File);
    const std::string text = missing.what();
    // Searching backwards from position 0 can match at the very start alone, so this checks that
    // the message begins with the destination.
    EXPECT_EQ(text.rfind("Could not deploy to " + (server_ / "no/such/folder").string() + ": ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("(rsync exit status "), std::string::npos) << text;
    // A destination is to be remembered after success, so a mistyped one does not become the
    // default.
    EXPECT_FALSE(RememberedDestination(*cursor_).has_value());

    DeployOptions options;
    options.site = site_.path();
    options.destination = (server_ / "www").string();
    // No program has this name, so starting it fails before rsync can report anything; the message
    // must then point to the package to install.
    options.rsync = "porvik-test-no-such-rsync";
    EXPECT_NE(std::string(ErrorOf([&] { DeploySite(*cursor_, options); }).what())
                  .find("the package rsync brings it"),
              std::string::npos);

    // A name no filter rule can hold (one rule a line) is refused before anything is sent.
    options.rsync = "rsync";
    // The page belongs to no listing, so it would have to be named in a rule that keeps it out,
    // and a line break would split that rule in two.
    Put(site_ / "sites/two\nlines.htm", "x");
    EXPECT_NE(std::string(ErrorOf([&] { DeploySite(*cursor_, options); }).what())
                  .find("holds a line break; rename or remove that file"),
              std::string::npos);
    // Removed so that the refusal checked next can come from the destination and not from this
    // name.
    fs::remove(site_ / "sites/two\nlines.htm");

    options.destination = "-e sh";
    // A bad destination counts as a mistake in the call, kind Usage, while the failed transfer
    // above was reported as kind File.
    EXPECT_EQ(ErrorOf([&] { DeploySite(*cursor_, options); }).kind(), PorvikError::Kind::Usage);
    // The attempts with a missing program and with the unusable file name both aimed at this
    // folder, and neither may have created it.
    EXPECT_FALSE(fs::exists(server_ / "www"));
}

}  // namespace
}  // namespace porvik::test
