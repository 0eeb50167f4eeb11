// Benchmark of the editor's moves on a store: MOVES next moves through a database named as
// --database names it (a file or a server URI), each reading the whole listing as the window's
// Reposition does, outside any walk (every move reads its row fresh). Prints the time.
//   bench_store_moves DATABASE MOVES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "directory/DirectoryCursor.h"
#include "directory/ListingStore.h"
#include "directory/OpenStore.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_store_moves DATABASE MOVES\n");
        return 2;
    }
    const long moves = std::strtol(argv[2], nullptr, 10);
    porvik::DirectoryCursor cursor(porvik::OpenStore(argv[1], false));
    cursor.Store().ChangeSocket();  // listening to the changes of others, as the window does
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long m = 0; m < moves; ++m) {
        if (cursor.IsLast())
            cursor.MoveFirst();
        else
            cursor.MoveNext();
        for (const porvik::FieldValue& v : cursor.Current().fields) bytes += v ? v->size() : 0;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f ms for %ld moves, %.3f ms a move (%zu bytes read)\n", ms, moves,
                ms / static_cast<double>(moves), bytes);
    return 0;
}
