// SupportPages: the two no-page pages, the search page and the logo, written only when missing.
#include "site/SupportPages.h"

#include <system_error>

#include "files/PorvikError.h"
#include "site/LogoPicture.h"

namespace porvik {

namespace {

/// The start of a support page, up to and including the opening of its main part. `up` leads
/// from the page's folder to the site's root ("" or "../").
void PutPageStart(OutputFile& file, std::string_view title, std::string_view up) {
    file.Literal(
        "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>");
    file.Literal(title);
    file.Literal(
        "</title><style>body{margin:0 auto;max-width:40rem;padding:1rem;font:16px/1.5 "
        "sans-serif;color:#1f2a36}input{font:inherit}img{max-width:100%;height:auto}"
        "</style></head>\r\n<body><header><a href=\"");
    file.Literal(up);
    file.Literal("dranovex/index.htm\"><img src=\"");
    file.Literal(up);
    file.Literal(
        "graphics/dranovex.gif\" width=\"208\" height=\"56\" alt=\"DRANOVEX\"></a>"
        "</header>\r\n<main>");
}

// Closes the main part that PutPageStart opened, so the two are called as a pair and with the same
// `up`: both links here are relative to the page's folder.
void PutPageEnd(OutputFile& file, std::string_view up) {
    file.Literal("</main>\r\n<footer><nav><a href=\"");
    file.Literal(up);
    file.Literal("sites/newsites.htm\">All listings</a> | <a href=\"");
    file.Literal(up);
    file.Literal("dranovex/index.htm\">Search</a></nav></footer>\r\n</body></html>\r\n");
}

// One body serves both copies. With "" the search link is "dranovex/index.htm", right for
// nosite.htm in the root; with "../" it is "../dranovex/index.htm", right for vmain/nosite.htm one
// folder down.
void PutNoSitePage(OutputFile& file, std::string_view up) {
    PutPageStart(file, "No page of its own", up);
    file.Literal(
        "<h1>No page of its own</h1>\r\n<p>This business has no web page of its own. Its "
        "address and telephone are in its listing; find another in the list of all listings or "
        "with the search.</p>\r\n");
    PutSearchForm(file);
    PutPageEnd(file, up);
}

void PutSearchPage(OutputFile& file) {
    PutPageStart(file, "DRANOVEX Search", "../");
    file.Literal("<h1>Search the directory</h1>\r\n");
    PutSearchForm(file);
    file.Literal("<p>Type a name, a trade or a street.</p>\r\n");
    PutPageEnd(file, "../");
}

void MakeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists is no error to create_directories, so its return value is not
    // used; what counts is that a folder stands there afterwards. When `ec` is clear but no folder
    // is there, the message has its own text.
    if (ec || !std::filesystem::is_directory(folder)) {
        throw PorvikError(PorvikError::Kind::File,
                          "Could not create the folder " + folder.string() + ": " +
                              (ec ? ec.message() : std::string("a file of that name is there")),
                          folder.string());
    }
}

}  // namespace

// The action starts with a slash, so the form needs no `up` and works from a page in any folder.
// Typing "oak" asks for /cgi-bin/dranovexs/words?q=oak.
void PutSearchForm(OutputFile& file) {
    file.Literal("<form role=\"search\" action=\"");
    file.Literal(kSearchAction);
    file.Literal(
        "\" method=\"get\" accept-charset=\"UTF-8\"><input type=\"search\" name=\"q\" "
        "aria-label=\"Search the directory\" placeholder=\"Search the directory\"> "
        "<input type=\"submit\" value=\"Search\"></form>\r\n");
}

std::vector<std::string> WriteSupportFiles(const std::filesystem::path& site) {
    std::vector<std::string> written;
    for (const std::string_view name : kSupportFiles) {
        const std::filesystem::path target = InFolder(site, name);
        std::error_code ec;
        // symlink_status looks at the name itself and does not follow a link, so a link whose
        // target is gone still counts as there and is left alone.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) continue;
        // Must come before the file is opened in that folder. For "nosite.htm" the parent is
        // `site` itself. A throw ends the loop; the next call skips the names that are there by
        // then.
        if (target.has_parent_path()) MakeFolder(target.parent_path());
        OutputFile file(target, OutputFile::Mode::Create);
        if (name == "nosite.htm") {
            PutNoSitePage(file, "");
        } else if (name == "vmain/nosite.htm") {
            PutNoSitePage(file, "../");
        } else if (name == "dranovex/index.htm") {
            PutSearchPage(file);
        } else {
            // Takes whatever name is left, now only the logo. A name added to kSupportFiles needs
            // a branch of its own above, or it would be filled with the logo's bytes.
            file.Verbatim(DranovexLogoGif());
        }
        file.Commit();
        // Asked after Commit: passing the existence test above is not enough for a name to be
        // listed as written.
        if (file.Created()) written.emplace_back(name);
    }
    return written;
}

}  // namespace porvik
