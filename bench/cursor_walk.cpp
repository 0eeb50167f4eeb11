// Cursor walk benchmark: opens a directory database with DirectoryCursor and walks every listing
// with MoveNext, reading all 21 fields of each, the way the index writer and the searches do.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"

// Times the open and the walk separately and adds up the bytes of the present fields, so the reads
// feed a printed result. Exits with 2 on a wrong argument count and 1 when the cursor throws.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    try {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        porvik::DirectoryCursor cursor(argv[1]);
        const auto opened = Clock::now();

        std::uint64_t bytes = 0;
        std::int64_t visited = 0;
        // An empty database skips the walk and reports zero listings; the loop below checks its
        // count only after a read, so it needs at least one.
        if (cursor.RecordCount() > 0) {
            porvik::DirectoryCursor::WalkScope walk(cursor);
            cursor.MoveLast();
            cursor.MoveFirst();
            const std::int64_t n = cursor.RecordCount();
            for (;;) {
                for (int i = 0; i < porvik::kFieldCount; ++i) {
                    const porvik::FieldValue& v = cursor.Fields(i);
                    if (porvik::IsPresent(v)) bytes += v->size();
                }
                // Tested before the move, so n listings take n - 1 moves: with 3 listings MoveNext
                // runs twice and is not called on the last one.
                if (++visited == n) break;
                cursor.MoveNext();
            }
        }
        // The walk scope has closed by now, so whatever its destructor does counts towards the
        // walk time.
        const auto done = Clock::now();
        const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf("listings %lld, field bytes %llu, open %.1f ms, walk %.1f ms\n",
                    static_cast<long long>(visited), static_cast<unsigned long long>(bytes),
                    ms(opened - start), ms(done - opened));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
