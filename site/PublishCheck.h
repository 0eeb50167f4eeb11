// PublishCheck: what would publish badly, listing by listing, before the whole site is written:
// errors (no page can be written soundly) and warnings (it publishes, a visitor sees a fault).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "directory/Operator.h"
#include "site/SiteSettings.h"

namespace porvik {

/// One finding of the check on one field of one listing.
struct PublishFinding {
    enum class Severity { Error, Warning };

    std::int64_t position = 0;  ///< 1-based, as in Go To
    std::string fileno;         ///< the listing's FILENO as stored ("" when not present)
    int field = FILENO;
    Severity severity = Severity::Warning;
    std::string text;  ///< what is wrong, and what it does to the site

    bool operator==(const PublishFinding&) const = default;
};

/// The report line of a finding: position, FILENO in quotes (control characters made visible),
/// the field's name, "error" or "warning", the text. For example
/// `12 "000123" EMAIL: warning: "ann at zoe" is not an e-mail address of the shape local@domain`.
std::string FindingLine(const PublishFinding& finding);

/// The rules on one listing, all but the FILENO clash (which needs the whole table); a FILENO
/// "newsites" in any letter case is an error too (its page would be newsites.htm on the web site).
/// `site` is the folder the site is published into (its sites/ holds the pages, so relative picture
/// addresses are looked up there). Appends the findings, errors first, in field order.
void CheckListing(const Listing& listing, std::int64_t position, const std::filesystem::path& site,
                  std::vector<PublishFinding>& out);

/// The file inside the site's sites/ folder that a GRAPHICS value names as the listing's picture
/// (a relative address: up to "?" or "#", %XX decoded); none for an address with a scheme, one
/// starting "www." or "/", and a value that is no usable picture address.
std::optional<std::string> PictureFileOf(const FieldValue& graphics);

/// The check over a whole-table walk: the rules of CheckListing on every listing, a FILENO
/// clash (two or more listings with the same present FILENO) as one error for every position
/// involved, and a FILENO that differs from an earlier one only in letter case as a warning.
class SiteCheck {
  public:
    /// Whether the warnings are kept (the check report) or only counted (publishing).
    enum class WarningMode { Keep, Count };

    SiteCheck(std::filesystem::path site, WarningMode warnings);

    /// The theme the site is published in (classic until set): its warnings join the rules.
    void SetTheme(SiteTheme theme) { theme_ = theme; }

    /// Hands each warning to `sink` as it is found, in the order Warnings() keeps them, so a
    /// caller that only writes them out need not hold them all (use it with Count).
    void OnWarning(std::function<void(const PublishFinding&)> sink) { sink_ = std::move(sink); }

    /// Checks the listing at 1-based `position`; positions come in increasing order.
    void Visit(const Listing& listing, std::int64_t position);
    /// Adds the clash errors and sorts the errors by position; call once, after the last Visit.
    void Finish();

    /// Errors by position (for each position in field order), clash errors included.
    const std::vector<PublishFinding>& Errors() const { return errors_; }
    /// Warnings by position, when kept.
    const std::vector<PublishFinding>& Warnings() const { return warnings_; }
    std::int64_t WarningCount() const { return warningCount_; }
    std::int64_t ListingCount() const { return listings_; }
    /// Whether the listing at `position` has an error (it is left out of a --keep-going publish).
    bool HasError(std::int64_t position) const { return refused_.count(position) != 0; }
    std::int64_t ListingsWithErrors() const { return static_cast<std::int64_t>(refused_.size()); }
    /// Whether some listing has this present FILENO.
    bool HasFileNumber(const std::string& fileno) const { return firstSeen_.count(fileno) != 0; }

  private:
    std::filesystem::path site_;
    WarningMode keep_;
    SiteTheme theme_ = SiteTheme::Classic;
    std::vector<PublishFinding> errors_;
    std::vector<PublishFinding> warnings_;
    std::int64_t warningCount_ = 0;
    std::int64_t listings_ = 0;
    std::unordered_set<std::int64_t> refused_;
    std::unordered_map<std::string, std::int64_t> firstSeen_;  ///< FILENO -> first position
    /// FILENO -> every position holding it, for the numbers seen more than once.
    std::unordered_map<std::string, std::vector<std::int64_t>> clashes_;
    std::vector<PublishFinding> scratch_;
    std::function<void(const PublishFinding&)> sink_;
    /// File numbers compared with A-Z and a-z alike.
    struct CaseBlindHash {
        std::size_t operator()(const std::string& fileno) const;
    };
    struct CaseBlindEqual {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    /// The first spelling with capitals of each file number read case-blind -> its position
    /// (those without capitals are in firstSeen_).
    std::unordered_map<std::string, std::int64_t, CaseBlindHash, CaseBlindEqual> capitalSpellings_;

    /// The case warning for a FILENO seen for the first time at `position`.
    void CaseClash(const std::string& fileno, std::int64_t position);
    void Warn(PublishFinding&& finding);
};

/// Runs the check over the whole-table walk (inside a WalkScope) and leaves the cursor on the last
/// listing. `progress(pass, total)` is told each pass when given.
void CheckSite(DirectoryCursor& cursor, SiteCheck& check,
               const std::function<void(std::int64_t, std::int64_t)>& progress = {});

/// The counts line of a check: "3 errors and 5 warnings in 91 listings".
std::string CheckCounts(const SiteCheck& check);

}  // namespace porvik
