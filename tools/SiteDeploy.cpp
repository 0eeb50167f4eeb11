// SiteDeploy: one run of the system's rsync (no shell; its output read back line by line) from
// the site folder, whose pages and top files go as they are, and from a private folder where the
// rest is staged as links under the server's names.
#include "tools/SiteDeploy.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "files/PorvikError.h"
#include "tools/DeployFiles.h"

extern char** environ;

namespace porvik {

namespace fs = std::filesystem;

namespace {

/// rsync's own error text kept for the message (its last part, when it says more).
constexpr std::size_t kErrorTextKept = 4096;

bool IsRemote(std::string_view destination) {
    if (destination.starts_with("rsync://")) return true;
    const std::size_t colon = destination.find(':');
    return colon != std::string_view::npos &&
           destination.substr(0, colon).find('/') == std::string_view::npos;
}

/// The host of a remote destination (after "user@"), "" for a local one.
std::string_view HostOf(std::string_view destination) {
    if (destination.starts_with("rsync://")) {
        destination.remove_prefix(8);
        destination = destination.substr(0, destination.find_first_of("/:"));
    } else if (IsRemote(destination)) {
        destination = destination.substr(0, destination.find(':'));
    } else {
        return {};
    }
    if (const std::size_t at = destination.rfind('@'); at != std::string_view::npos)
        destination.remove_prefix(at + 1);
    return destination;
}

/// The file in each top folder of the staging folder whose rule shows everything below it (on
/// the sending side only); the site folder has none, so only the run's own rules apply there.
constexpr std::string_view kShowAll = ".porvik-deploy-show";

/// A filter rule's pattern that matches `name` in the folder `folder` ("/sites/", "/") and
/// nothing else: rsync reads a backslash as an escape only in a pattern that holds a wildcard.
std::string Pattern(std::string_view folder, const std::string& name) {
    std::string pattern(folder);
    const bool wild = name.find_first_of("*?[") != std::string::npos;
    for (const char c : name) {
        if (wild && (c == '*' || c == '?' || c == '[' || c == '\\')) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

/// A private folder holding, as links under their server names, the files of the site that are
/// not sent from the site folder as they are (newsites.htm under sites/, the pictures, the
/// support pages...), and the filter rules; removed with everything in it when the run ends.
class Staging {
  public:
    Staging() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/porvik-deploy-XXXXXX";
        if (!::mkdtemp(pattern.data())) Fail(pattern, errno);
        private_ = pattern;
        root_ = private_ / "site";
        // The server's folders are made like this one: readable by the web server.
        if (::mkdir(root_.c_str(), 0755) != 0) Fail(root_.string(), errno);
    }
    ~Staging() {
        std::error_code ec;
        fs::remove_all(private_, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    void Link(const fs::path& source, const std::string& target) {
        for (std::size_t slash = target.find('/'); slash != std::string::npos;
             slash = target.find('/', slash + 1)) {
            const std::string folder = target.substr(0, slash);
            if (folders_.insert(folder).second) {
                const fs::path made = root_ / folder;
                if (::mkdir(made.c_str(), 0755) != 0 && errno != EEXIST) Fail(made.string(), errno);
                if (slash == target.find('/')) {  // a top folder: all below it is to be sent
                    Write(made / kShowAll, "+ *\n");
                    tops_.push_back(folder);
                }
            }
        }
        const fs::path link = root_ / target;
        if (::symlink(source.c_str(), link.c_str()) != 0) Fail(link.string(), errno);
    }

    /// The rules of the run. Sending: everything staged; from the site folder only the files of
    /// its top that are sent and the pages, sites/*.htm less the names that are no page.
    /// Receiving: nothing may go but the orphans, and they only when `deleteOrphans`.
    fs::path Rules(const DeploySet& set, bool deleteOrphans) {
        std::string rules = "dir-merge,es " + std::string(kShowAll) + "\nH .*\n";
        for (const std::string& name : set.notPages)
            rules += "H " + Pattern("/sites/", name) + "\n";
        for (const DeployFile& file : set.files) {
            if (file.target.find('/') == std::string::npos)
                rules += "S " + Pattern("/", file.target) + "\n";
        }
        for (const std::string& folder : tops_) rules += "S " + Pattern("/", folder) + "/\n";
        rules += "S /sites/\nS /sites/*.htm\nH *\n";
        if (deleteOrphans) {
            for (const std::string& name : set.orphans) {
                if (name.find_first_of("\r\n") == std::string::npos)
                    rules += "R " + Pattern("/sites/", name) + "\n";
            }
        }
        rules += "P *\n";
        const fs::path file = private_ / "rules";
        Write(file, rules);
        return file;
    }

    const fs::path& Root() const { return root_; }

  private:
    static void Write(const fs::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary);
        out << text;
        out.close();
        if (!out) Fail(file.string(), EIO);
    }
    [[noreturn]] static void Fail(const std::string& what, int error) {
        throw PorvikError(
            PorvikError::Kind::File,
            "Could not prepare the files to deploy in " + what + ": " + std::strerror(error), what);
    }

    fs::path private_;
    fs::path root_;
    std::unordered_set<std::string> folders_;
    std::vector<std::string> tops_;  ///< the top folders made, in their order
};

struct RsyncResult {
    int status = 0;  ///< exit status, or 128 + signal
    std::string errors;
};

/// Reads `fd` into `pending`; every whole line goes to `line`. False at its end.
template <class Line>
bool ReadLines(int fd, std::string& pending, Line&& line) {
    char chunk[16 * 1024];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) {
        if (!pending.empty()) line(pending);
        pending.clear();
        return false;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        line(pending.substr(start, end - start));
    pending.erase(0, start);
    return true;
}

/// Runs rsync with `args` (no shell), standard input from /dev/null; each line of its standard
/// output goes to `line`, its standard error is kept.
template <class Line>
RsyncResult RunRsync(const std::vector<std::string>& args, Line&& line) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::system_error(errno, std::generic_category());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        if (spawned == ENOENT) {
            throw PorvikError(PorvikError::Kind::File,
                              "Could not deploy: the program " + args[0] +
                                  " is not installed (the package rsync brings it: apt install "
                                  "rsync)",
                              args[0]);
        }
        throw PorvikError(PorvikError::Kind::File,
                          "Could not run " + args[0] + ": " + std::strerror(spawned), args[0]);
    }
    RsyncResult result;
    std::string pendingOut, pendingErr;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (outOpen && fds[0].revents) outOpen = ReadLines(out[0], pendingOut, line);
        if (errOpen && fds[1].revents) {
            errOpen = ReadLines(err[0], pendingErr, [&](const std::string& text) {
                result.errors += text;
                result.errors += '\n';
                if (result.errors.size() > 2 * kErrorTextKept)
                    result.errors.erase(0, result.errors.size() - kErrorTextKept);
            });
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

/// The number after "NAME: " in rsync's statistics ("1,234" read as 1234); -1 when absent.
std::int64_t Statistic(const std::string& line, std::string_view name) {
    if (!line.starts_with(name) || line.compare(name.size(), 2, ": ") != 0) return -1;
    std::int64_t value = 0;
    bool digits = false;
    for (std::size_t i = name.size() + 2; i < line.size(); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digits = true;
        } else if (c != ',') {
            break;
        }
    }
    return digits ? value : -1;
}

/// rsync's reason: its error lines without the blank ones, and what it means when ssh is
/// missing.
std::string Reason(const RsyncResult& result) {
    std::string reason;
    std::size_t start = 0;
    while (start < result.errors.size()) {
        std::size_t end = result.errors.find('\n', start);
        if (end == std::string::npos) end = result.errors.size();
        std::string_view text(result.errors.data() + start, end - start);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
        if (!text.empty()) reason += (reason.empty() ? "" : "\n") + std::string(text);
        start = end + 1;
    }
    if (reason.find("Failed to exec ssh") != std::string::npos)
        reason += "\n(ssh is not installed: the package openssh-client brings it)";
    if (reason.empty()) reason = "rsync gave no reason";
    return reason + "\n(rsync exit status " + std::to_string(result.status) + ")";
}

}  // namespace

std::string DestinationRefusal(std::string_view destination, const fs::path& site) {
    if (destination.empty()) return "the destination is empty";
    if (destination.starts_with('-'))
        return "the destination \"" + std::string(destination) +
               "\" starts with \"-\", which rsync would read as an option (write ./" +
               std::string(destination) + " for a local folder)";
    if (destination.find_first_of("\r\n") != std::string_view::npos)
        return "the destination holds a line break";
    if (HostOf(destination).starts_with('-'))
        return "the host of the destination \"" + std::string(destination) +
               "\" starts with \"-\", which ssh would read as an option";
    if (!IsRemote(destination)) {
        std::error_code ec;
        const fs::path folder = fs::weakly_canonical(fs::path(destination), ec);
        const fs::path own = fs::weakly_canonical(site.empty() ? fs::path(".") : site, ec);
        if (!ec) {
            const auto [mine, theirs] =
                std::mismatch(own.begin(), own.end(), folder.begin(), folder.end());
            if (mine == own.end())
                return "the destination " + std::string(destination) +
                       " is the site folder or inside it";
        }
    }
    return {};
}

DeployReport DeploySite(DirectoryCursor& cursor, const DeployOptions& options) {
    if (std::string refusal = DestinationRefusal(options.destination, options.site);
        !refusal.empty()) {
        throw PorvikError(PorvikError::Kind::Usage, "Could not deploy: " + refusal + ".",
                          options.destination);
    }
    const fs::path site = fs::absolute(options.site.empty() ? fs::path(".") : options.site);
    const DeploySet set = SiteFilesToDeploy(cursor, site);
    DeployReport report;
    report.offered = static_cast<std::int64_t>(set.files.size());
    report.orphans = set.orphans;

    for (const std::string& name : set.notPages) {
        if (name.find_first_of("\r\n") != std::string::npos) {
            throw PorvikError(PorvikError::Kind::File,
                              "Could not deploy: the name of " + (site / "sites" / name).string() +
                                  " holds a line break; rename or remove that file.",
                              (site / "sites" / name).string());
        }
    }

    // The pages and the files of the top go from the site folder as they are; the rest, staged
    // in folders under the server's names, merges with them. The site folder comes first: the
    // rules that show everything staged are read in the staged folders only (a filter file of
    // the first source's top would stay in force for the sources after it).
    Staging staging;
    for (const DeployFile& file : set.files) {
        if (!file.page && file.target.find('/') != std::string::npos)
            staging.Link(file.source, file.target);
    }
    // Times kept (publish keeps them on unchanged files, so rsync's quick check skips those),
    // the folders' own times not (the staging folders are new every run), the staged links
    // followed (no link of the site folder is ever shown).
    std::vector<std::string> args = {
        options.rsync,
        "--recursive",
        "--times",
        "--copy-links",
        "--omit-dir-times",
        "--stats",
        "--out-format=%o %n",
        "--filter=merge " + staging.Rules(set, options.deleteOrphans).string()};
    if (options.dryRun) args.emplace_back("--dry-run");
    if (options.deleteOrphans) args.emplace_back("--delete");
    args.emplace_back("--");
    std::string from = site.lexically_normal().string();  // "/a/b/." is "/a/b/"
    while (from.size() > 1 && from.back() == '/') from.pop_back();
    args.push_back(from + "/");
    args.push_back(staging.Root().string() + "/");
    args.push_back(options.destination);

    const RsyncResult result = RunRsync(args, [&](const std::string& line) {
        if (options.output) options.output(line);
        if (line.starts_with("send ") && !line.ends_with('/'))
            report.sent.push_back(line.substr(5));
        else if (line.starts_with("del. "))
            report.deleted.push_back(line.substr(5));
        else if (const std::int64_t n = Statistic(line, "Number of regular files transferred");
                 n >= 0)
            report.transferred = n;
    });
    if (result.status != 0) {
        throw PorvikError(PorvikError::Kind::File,
                          "Could not deploy to " + options.destination + ": " + Reason(result),
                          options.destination);
    }
    if (!options.dryRun && RememberedDestination(cursor) != options.destination)
        cursor.SetSetting(kDeployDestinationSetting, options.destination);
    return report;
}

std::optional<std::string> RememberedDestination(const DirectoryCursor& cursor) {
    return cursor.Setting(kDeployDestinationSetting);
}

std::string DeploySummary(const DeployReport& report, const DeployOptions& options) {
    const auto files = [](std::int64_t n) {
        return std::to_string(n) + (n == 1 ? " file" : " files");
    };
    const auto count = static_cast<std::int64_t>(report.sent.size());
    std::string text = std::string(options.dryRun ? "Would send " : "Sent ") +
                       std::to_string(count) + " of " + files(report.offered) + " to " +
                       options.destination;
    const auto orphans = static_cast<std::int64_t>(report.orphans.size());
    if (options.deleteOrphans) {
        text += std::string(options.dryRun ? "; would delete " : "; deleted ") +
                std::to_string(report.deleted.size()) + " of " + std::to_string(orphans) +
                (orphans == 1 ? " orphaned page" : " orphaned pages") + " there";
    } else if (orphans > 0) {
        text += "; " + std::to_string(orphans) +
                (orphans == 1 ? " orphaned page is" : " orphaned pages are") +
                " not deleted there (--delete-orphans deletes them)";
    }
    return text;
}

}  // namespace porvik
