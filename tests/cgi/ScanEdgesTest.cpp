// The index scan at the edges of its real read sizes (256 KiB reads, the 1 MiB start, 4 MiB
// chunks) and over a file that changes under it, held against the plain line-by-line search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CgiTestSupport.h"
#include "IndexFileSupport.h"
#include "searchform.h"

namespace dranovex {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

/// An index built line by line, with line ends placed at exact offsets.
class IndexBuilder {
  public:
    /// Fills with plain listings so that the next byte written lands at `at`.
    void FillTo(std::size_t at) {
        ASSERT_GE(at, text.size() + 200) << "no room before " << at;
        while (text.size() + 200 < at)
            text += "T:Shop " + std::to_string(++filler_) +
                    "U:s.htmD:filler street<br>G:K:shop</ul><p><hr><p>\r\n";
        text += "T:PadU:pD:" + std::string(at - text.size() - 16, 'y') + "G:K:\r\n";
    }
    /// A listing holding "needle" whose line end `end` starts at `at`.
    void NeedleEndingAt(std::size_t at, const std::string& end) {
        const std::string line = "T:Needle " + std::to_string(++needles_) + "U:n.htmD:d<br>G:K:";
        FillTo(at - line.size());
        text += line + end;
    }
    /// A listing whose "needle" starts `before` bytes ahead of `at`, so that it runs across it.
    void NeedleAcross(std::size_t at, std::size_t before) {
        const std::string head = "T:Across " + std::to_string(++needles_) + "U:a.htmD:";
        FillTo(at - before - head.size());
        text += head + "needle<br>G:K:\r\n";
    }
    std::string text;

  private:
    int filler_ = 0;
    int needles_ = 0;
};

/// What searchfile writes for `query` over `source`.
std::string Search(IndexSource& source, const std::string& query, const ScanOptions& options) {
    CgiRequest request;
    test::StringSink out;
    request.OutputHandle = &out;
    request.HeaderSent = true;
    request.QUERY_STRING = "q=" + query;
    searchform::searchfile(request, source, options);
    return out.bytes;
}

const std::vector<ScanOptions> kRealSizes = {
    ScanOptions{}, ScanOptions{256 * kKiB, 1, true}, ScanOptions{256 * kKiB, 2, true},
    ScanOptions{256 * kKiB, 3, true, false}, ScanOptions{256 * kKiB, 4, false}};

TEST(ScanEdges, LineEndsOnEveryReadStartAndChunkEdge) {
    IndexBuilder b;
    // CR LF split by an edge, CR the first byte after one, CR LF just before one, a lone CR and
    // a lone LF (which stays in its line) on one: the first reads, the end of the start, the
    // first and later chunk edges.
    b.NeedleEndingAt(256 * kKiB - 1, "\r\n");
    b.NeedleEndingAt(512 * kKiB, "\r\n");
    b.NeedleEndingAt(768 * kKiB - 2, "\r\n");
    b.NeedleEndingAt(kMiB - 1, "\r\n");
    // "needle" across every 128 KiB edge up to the next chunk edge, each a little further ahead.
    for (std::size_t at = kMiB + 128 * kKiB; at < 5 * kMiB; at += 128 * kKiB)
        b.NeedleAcross(at, at / (128 * kKiB) % 6 + 1);
    b.NeedleEndingAt(5 * kMiB, "\r");
    b.NeedleEndingAt(5 * kMiB + 256 * kKiB, "\n\r\n");
    // A line longer than a chunk, across the edge at 9 MiB, with "needle" at its start and
    // across that edge.
    b.FillTo(5 * kMiB + 512 * kKiB);
    b.text += "T:Long needleU:l.htmD:";
    b.text += std::string(9 * kMiB - 3 - b.text.size(), 'z') + "needle";
    b.text += std::string(10 * kMiB + 100 - b.text.size(), 'z') + "<br>G:K:\r\n";
    // The 50th "needle" lies in the third chunk.
    for (std::size_t at = 10 * kMiB + 512 * kKiB; at < 13 * kMiB; at += 128 * kKiB)
        b.NeedleAcross(at, at / (128 * kKiB) % 6 + 1);
    b.NeedleEndingAt(13 * kMiB - 1, "\r\n");
    b.NeedleAcross(13 * kMiB + 256 * kKiB, 1);
    b.FillTo(14 * kMiB - 40);
    b.text += "T:Last needleU:z.htmD:no line endG:K:";  // the file ends inside this line
    ASSERT_EQ(b.text.substr(256 * kKiB - 1, 2), "\r\n");
    ASSERT_EQ(b.text[512 * kKiB], '\r');
    ASSERT_EQ(b.text.substr(kMiB - 1, 2), "\r\n");
    ASSERT_EQ(b.text.substr(5 * kMiB - 2, 4), "K:\rT");
    ASSERT_EQ(b.text.substr(9 * kMiB - 3, 6), "needle");
    const std::string endfile = b.text + "\r\nx ENDFILE: y\r\nT:After needleU:qD:G:K:\r\n";

    for (const auto& [name, index] : {std::pair{"plain", b.text}, std::pair{"endfile", endfile}}) {
        test::TempFile file(name, index);
        for (const std::string query :
             {"needle", "long needle", "last needle", "zzz", "", "endfile"}) {
            const std::string expected = test::ReferenceSearch(index, query);
            for (const ScanOptions& o : kRealSizes) {
                FileIndexSource source(file.path());
                EXPECT_EQ(Search(source, query, o), expected)
                    << name << " query '" << query << "' threads " << o.threads;
            }
        }
    }
}

TEST(ScanEdges, AFileReplacedOrGrownAfterItsOpenIsScannedAsItWasOpened) {
    IndexBuilder b;
    b.NeedleEndingAt(kMiB - 1, "\r\n");
    b.NeedleAcross(5 * kMiB, 2);
    // The last line has no line end and runs across a chunk edge, so it is read again whole.
    b.FillTo(9 * kMiB - 100);
    // It ends before its G: and K: markers: read past the end, the appended bytes would give it
    // them and a result block.
    b.text += "T:Tail needleU:t.htmD:" + std::string(200, 'w');
    const std::string replacement = "T:Other needleU:o.htmD:G:K:\r\n";
    const std::string grown = "G:<img src=\"x.gif\">K:\r\n" + std::string(kMiB, 'x');
    for (const std::string query : {"needle", "zzz"}) {
        const std::string expected = test::ReferenceSearch(b.text, query);
        for (const ScanOptions& o : kRealSizes) {
            test::TempFile file("changed", b.text);
            test::TempFile other("replacement", replacement);
            // Renamed over, as the index writer replaces it.
            test::ChangedAfterOpen replaced(file.path(), [&] {
                ASSERT_EQ(std::rename(other.path().c_str(), file.path().c_str()), 0);
            });
            EXPECT_EQ(Search(replaced, query, o), expected) << "replaced, threads " << o.threads;
            // Written on in place: the bytes after the size taken at the open are not read.
            test::TempFile::Write(file.path(), b.text);
            test::ChangedAfterOpen appended(
                file.path(), [&] { test::TempFile::Write(file.path(), grown, "ab"); });
            EXPECT_EQ(Search(appended, query, o), expected) << "grown, threads " << o.threads;
        }
    }
}

}  // namespace
}  // namespace dranovex
