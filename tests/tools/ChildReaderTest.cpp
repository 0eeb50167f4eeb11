// Tests of the child process that reads untrusted files: its frames arrive in order, its own
// errors come back unchanged, and a crash, a runaway allocation or a silence ends as an error.
#include "tools/ChildReader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "files/PorvikError.h"

namespace porvik::test {
namespace {

using namespace std::chrono_literals;

/// The frames of a child running `work`, or the error that ended it ("" when none did).
std::string RunChild(const std::function<void(ChildSink&)>& work, std::vector<ChildFrame>* frames,
                     std::chrono::milliseconds silence = 10s) {
    try {
        ChildReader reader(work, "The file F", "F", silence, std::uint64_t{64} << 20);
        ChildFrame frame;
        while (reader.Next(frame)) frames->push_back(frame);
    } catch (const PorvikError& e) {
        return e.what();
    }
    return {};
}

TEST(ChildReader, FramesComeInOrderAndValuesKeepNullApartFromEmpty) {
    std::vector<ChildFrame> frames;
    const std::string big(300000, 'b');  // more than a pipe holds at once
    const auto work = [&](ChildSink& out) {
        std::string payload;
        PutValue(payload, std::nullopt);
        PutValue(payload, std::string());
        PutValue(payload, big);
        out.Send('R', payload);
        out.Send('N', "note");
    };
    EXPECT_EQ(RunChild(work, &frames), "");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].tag, 'N');
    EXPECT_EQ(frames[1].payload, "note");
    std::string_view in = frames[0].payload;
    EXPECT_EQ(TakeValue(in), std::nullopt);
    EXPECT_EQ(TakeValue(in), std::string());
    EXPECT_EQ(TakeValue(in), big);
    EXPECT_TRUE(in.empty());
}

TEST(ChildReader, EndsEveryWayAChildCanFail) {
    struct Case {
        const char* name;
        std::function<void(ChildSink&)> work;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"its own error, unchanged",
         [](ChildSink& out) {
             out.Send('N', "first");
             throw PorvikError(PorvikError::Kind::Data, "No such table.", "F");
         },
         "No such table."},
        {"a crash", [](ChildSink&) { ::raise(SIGSEGV); },
         "The file F cannot be read (damaged, or not what its name says): its reader ended "
         "with Segmentation fault."},
        {"allocation without end",
         [](ChildSink&) {
             std::vector<std::vector<char>> hog;
             for (;;) hog.emplace_back(1 << 20, 'x');
         },
         "The file F cannot be read (damaged, or not what its name says): reading it took more "
         "than the memory allowed for it."},
        {"a silence",
         [](ChildSink&) {
             for (;;) ::pause();
         },
         "The file F cannot be read (damaged, or not what its name says): its reader sent "
         "nothing for 300 ms."},
    };
    for (const Case& c : cases) {
        std::vector<ChildFrame> frames;
        const std::string error = RunChild(c.work, &frames, 300ms);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer ends a crashing child its own way (it still ends as an error), and its
        // allocator leaves the child's memory unlimited.
        if (std::string_view(c.name) == "allocation without end") continue;
        const std::string stopped =
            "The file F cannot be read (damaged, or not what its name says): ";
        if (c.error.starts_with(stopped)) {
            EXPECT_TRUE(error.starts_with(stopped)) << c.name << ": " << error;
            continue;
        }
#endif
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}  // namespace
}  // namespace porvik::test
