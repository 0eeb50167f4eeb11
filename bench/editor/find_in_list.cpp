// Find in List benchmark: the list's answer to each keystroke of a few typed texts (the count of
// matches and the first 500 rows' shown fields) on a directory database, against the plain
// SELECT ... LIKE of the same seven fields through SQLite in the same run; then the peak memory.
//   bench_find_in_list DATABASE
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "tools/ListingFilter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// The texts typed, one keystroke at a time: a common trade, a phone number's part, a word
/// that matches nothing, a city with its accent.
const char* const kTyped[] = {"bakery", "555-01", "zqxj", "ath\xC3\xA9ns"};

/// The anchor's answer: every matching row read, the first 500 kept, as the list needs.
std::size_t LikeAnswer(sqlite3_stmt* select, const std::string& text,
                       std::vector<std::string>& kept) {
    const std::string pattern = "%" + text + "%";
    sqlite3_reset(select);
    sqlite3_bind_text(select, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t count = 0;
    kept.clear();
    while (sqlite3_step(select) == SQLITE_ROW) {
        if (++count > 500) continue;
        for (int c = 1; c <= 4; ++c) {
            const auto* v = sqlite3_column_text(select, c);
            kept.emplace_back(v ? reinterpret_cast<const char*>(v) : "");
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    try {
        const long startKb = PeakKb();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT rowid, FILENO, NAME, CITY, DAYNO FROM porvik WHERE FILENO LIKE ?1 "
            "OR NAME LIKE ?1 OR CONTACT LIKE ?1 OR CITY LIKE ?1 OR DAYNO LIKE ?1 OR "
            "EMAIL LIKE ?1 OR Keywords LIKE ?1 ORDER BY rowid",
            -1, &select, nullptr);

        const auto loadStart = Clock::now();
        porvik::DirectoryCursor cursor{std::filesystem::path(argv[1])};
        const porvik::ListingFilter filter = porvik::ListingFilter::Read(cursor);
        const double loadMs = Ms(Clock::now() - loadStart);
        const long loadedKb = PeakKb();

        double listTotal = 0, likeTotal = 0, listWorst = 0, likeWorst = 0;
        int keystrokes = 0;
        std::vector<std::string> kept;
        for (const std::string typed : kTyped) {
            for (std::size_t n = 1; n <= typed.size(); ++n) {
                if ((static_cast<unsigned char>(typed[n - 1]) & 0xC0) == 0xC0)
                    continue;  // mid-character
                const std::string text = typed.substr(0, n);
                // The list: the matches, then the shown fields of the rows the table shows.
                const auto a = Clock::now();
                const porvik::ListingFilter::Matches m = filter.Find(text, 500);
                kept.clear();
                for (std::size_t row : m.rows)
                    for (const std::string& s : filter.row(row).shown) kept.push_back(s);
                const double list = Ms(Clock::now() - a);
                const auto b = Clock::now();
                const std::size_t likeCount = LikeAnswer(select, text, kept);
                const double like = Ms(Clock::now() - b);
                listTotal += list;
                likeTotal += like;
                listWorst = std::max(listWorst, list);
                likeWorst = std::max(likeWorst, like);
                ++keystrokes;
                std::printf("  %-10s list %7.2f ms (%6zu matches)   LIKE %7.2f ms (%6zu rows)\n",
                            text.c_str(), list, m.count, like, likeCount);
            }
        }
        std::printf("listings %zu, load %.0f ms\n", filter.size(), loadMs);
        std::printf(
            "per keystroke: list mean %.2f ms, worst %.2f ms; LIKE mean %.2f ms, worst %.2f ms\n",
            listTotal / keystrokes, listWorst, likeTotal / keystrokes, likeWorst);
        std::printf("ratio list/LIKE: mean %.2f, worst %.2f\n", listTotal / likeTotal,
                    listWorst / likeWorst);
        std::printf("peak memory: %ld kB at start, %ld kB with the list loaded (%ld kB for it)\n",
                    startKb, loadedKb, loadedKb - startKb);
        sqlite3_finalize(select);
        sqlite3_close(db);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
