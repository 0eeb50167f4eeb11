// The filter of the index scan: two probed bytes per sought text over 64 positions at a time
// (AVX2 or SSE2), or byte by byte, then a full compare at each position that passes.
#include "LineFilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "CodePage.h"

#if defined(__x86_64__)
#include <immintrin.h>
// The C library's header is C that GCC also takes as C++; clang does not.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define DRANOVEX_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace dranovex {

namespace {

constexpr std::string_view kEndMarker = "ENDFILE:";

/// Roughly how often each upper-case byte, with its small letter, turns up in listing text, per
/// thousand bytes: English letters, the blanks, digits and markup of index lines. Anything not
/// listed is rare.
constexpr std::array<unsigned char, 256> kFrequency = [] {
    std::array<unsigned char, 256> f{};
    for (unsigned char& x : f) x = 1;
    constexpr std::string_view letters = "ETAOINSRHLDCUMPFGWYBVKXJQZ";
    constexpr unsigned char weights[] = {110, 80, 75, 70, 65, 65, 60, 60, 45, 40, 40, 35, 30,
                                         28,  25, 20, 20, 18, 17, 15, 10, 8,  3,  2,  1,  1};
    for (std::size_t i = 0; i < letters.size(); ++i)
        f[static_cast<unsigned char>(letters[i])] = weights[i];
    for (char c = '0'; c <= '9'; ++c) f[static_cast<unsigned char>(c)] = 10;
    f[' '] = 150;
    f['<'] = f['>'] = 15;
    f['/'] = f['.'] = 8;
    f[':'] = 6;
    f['"'] = 5;
    f['='] = 4;
    f['-'] = f['\r'] = f['\n'] = 3;
    f[','] = f['('] = f[')'] = 2;
    return f;
}();

/// A mask and value that accept every byte of `bytes` (and a few more, which the full compare
/// turns away): value = first | mask, with mask every bit in which the bytes differ.
void MaskAndValue(const std::vector<unsigned char>& bytes, unsigned char& mask,
                  unsigned char& value) {
    mask = 0;
    for (unsigned char x : bytes) mask = static_cast<unsigned char>(mask | (x ^ bytes.front()));
    value = static_cast<unsigned char>(bytes.front() | mask);
}

/// How rare the byte `c` of a folded text is: the frequency of its letter.
unsigned Rarity(unsigned char c) {
    return kFrequency[c];
}

LinePatterns::Pattern MakePattern(std::string_view text, const unsigned char* fold) {
    LinePatterns::Pattern p;
    p.text = std::string(text);
    p.fold = fold;
    const auto rarity = [&](std::size_t i) { return Rarity(static_cast<unsigned char>(text[i])); };
    std::size_t a = 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (rarity(i) < rarity(a)) a = i;
    std::size_t b = a;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != a && (b == a || rarity(i) < rarity(b))) b = i;
    const std::size_t probe[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        p.offset[k] = static_cast<std::int64_t>(probe[k]);
        // The bytes that fold to the probed one, in two ways: those below 0x80 and those above,
        // so that the letters' accented forms do not widen the mask of the plain ones.
        const auto c = static_cast<unsigned char>(text[probe[k]]);
        std::vector<unsigned char> low, high;
        for (int x = 0; x < 256; ++x)
            if (fold[x] == c) (x < 0x80 ? low : high).push_back(static_cast<unsigned char>(x));
        if (low.empty()) low.swap(high);
        if (low.empty()) low.push_back(c);  // a byte nothing folds to: only itself
        MaskAndValue(low, p.mask[k][0], p.value[k][0]);
        MaskAndValue(high.empty() ? low : high, p.mask[k][1], p.value[k][1]);
    }
    return p;
}

bool MatchesAt(const LinePatterns::Pattern& p, const char* at, std::int64_t room) {
    if (room < static_cast<std::int64_t>(p.text.size())) return false;
    for (std::size_t k = 0; k < p.text.size(); ++k)
        if (p.fold[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(p.text[k]))
            return false;
    return true;
}

/// The filter over one piece; the scan's state lives in `out` and `lastLine`. The CR before a
/// position is looked up only for the lines that are recorded.
class PieceFilter {
  public:
    PieceFilter(const LinePatterns& patterns, const Piece& piece, std::size_t cap,
                std::int64_t& lastLine, RangeScan& out)
        : patterns_(patterns),
          piece_(piece),
          d_(piece.data),
          cap_(cap),
          lastLine_(lastLine),
          out_(out),
          lastCrBefore_(out.lastCr) {}

    /// The position p passed the probes (or starts a line, for an empty query), with crp CR
    /// bytes of the range before it. False once the cap stops the scan.
    bool Consider(std::int64_t p, std::int64_t crp) {
        if (crp == lastLine_) return true;  // this line is in already
        // An occurrence that starts at the LF of a CR LF belongs to no line.
        if (d_[p] == '\n' && (p > 0 ? d_[p - 1] == '\r' : piece_.prevCr)) return true;
        if (!patterns_.EveryLine()) {
            bool hit = false;
            for (const LinePatterns::Pattern& pat : patterns_.Patterns())
                hit = hit || MatchesAt(pat, d_ + p, piece_.avail - p);
            if (!hit) return true;
        }
        return Record(p, crp);
    }

    bool ScanEveryLine(std::int64_t& cr) {
        std::int64_t i = 0;
        while (i < piece_.size) {
            const char c = d_[i];
            if (c == '\r') {
                ++cr, ++i;
                continue;
            }
            if (c == '\n' && (i > 0 ? d_[i - 1] == '\r' : piece_.prevCr)) {
                ++i;  // the LF of a CR LF
                continue;
            }
            if (!Consider(i, cr)) return false;
            const void* next = std::memchr(d_ + i, '\r', static_cast<std::size_t>(piece_.size - i));
            i = next ? static_cast<const char*>(next) - d_ : piece_.size;
        }
        return true;
    }

    bool ScanBytes(std::int64_t i, std::int64_t& cr) {
        const auto& pats = patterns_.Patterns();
        for (; i < piece_.size; ++i) {
            if (d_[i] == '\r') {
                ++cr;
                continue;
            }
            for (const LinePatterns::Pattern& p : pats) {
                if (i + static_cast<std::int64_t>(p.text.size()) > piece_.avail) continue;
                const auto probe = [&](int k) {
                    const auto b = static_cast<unsigned char>(d_[i + p.offset[k]]);
                    return static_cast<unsigned char>(b | p.mask[k][0]) == p.value[k][0] ||
                           static_cast<unsigned char>(b | p.mask[k][1]) == p.value[k][1];
                };
                if (probe(0) && probe(1)) {
                    if (!Consider(i, cr)) return false;
                    break;
                }
            }
        }
        return true;
    }

    /// The offset of the last CR of the range before position p of the piece, -1 when none.
    std::int64_t LastCrBefore(std::int64_t p) const {
        const void* cr = ::memrchr(d_, '\r', static_cast<std::size_t>(p));
        return cr ? piece_.offset + (static_cast<const char*>(cr) - d_) : lastCrBefore_;
    }

  private:
    bool Record(std::int64_t p, std::int64_t crp) {
        const std::int64_t lastCrp = LastCrBefore(p);
        if (out_.lines.size() >= cap_) {
            out_.coveredTo = piece_.offset + p;
            out_.crCount = crp;
            out_.lastCr = lastCrp;
            return false;
        }
        Candidate c{crp, lastCrp, false, {}, {}};
        // The line is taken along when all of it is in the piece.
        const std::int64_t start = lastCrp >= 0 ? lastCrp + 1 : (piece_.rangeStart == 0 ? 0 : -1);
        std::int64_t s = start - piece_.offset;
        if (start >= 0 && s >= 0) {
            if (lastCrp >= 0 && d_[s] == '\n') ++s;  // the LF of the CR LF before the line
            const void* cr = std::memchr(d_ + p, '\r', static_cast<std::size_t>(piece_.avail - p));
            const char* end =
                cr ? static_cast<const char*>(cr) : (piece_.atEnd ? d_ + piece_.avail : nullptr);
            if (end) {
                c.view = std::string_view(d_ + s, static_cast<std::size_t>(end - (d_ + s)));
                if (out_.copyText) c.text.assign(c.view);
                c.whole = true;
            }
        }
        out_.lines.push_back(std::move(c));
        lastLine_ = crp;
        return true;
    }

    const LinePatterns& patterns_;
    const Piece& piece_;
    const char* d_;
    std::size_t cap_;
    std::int64_t& lastLine_;
    RangeScan& out_;
    const std::int64_t lastCrBefore_;  // the range's last CR before the piece
};

#if defined(__x86_64__)

bool HasAvx2() {
#if defined(DRANOVEX_LIBC_CPU_FEATURES)
    // The C library asked the processor at start-up; asking again costs a program that lives
    // for a millisecond a few processor identification calls, slow in a virtual machine.
    static const bool has = CPU_FEATURE_ACTIVE(AVX2);
#else
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
#endif
    return has;
}

#define DRANOVEX_AVX2 __attribute__((target("avx2,popcnt,bmi")))

DRANOVEX_AVX2 inline __m256i Set1(unsigned char c) {
    return _mm256_set1_epi8(static_cast<char>(c));
}
DRANOVEX_AVX2 inline __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
/// One probe of a text: its offset in the text and its two ways, as vectors.
struct WaysAvx2 {
    __m256i mask, value, mask2, value2;
    std::int64_t offset;
};
DRANOVEX_AVX2 inline WaysAvx2 WaysOf(const LinePatterns::Pattern& p, int k) {
    return {Set1(p.mask[k][0]), Set1(p.value[k][0]), Set1(p.mask[k][1]), Set1(p.value[k][1]),
            p.offset[k]};
}
/// 0xFF where (byte | mask) == value, in the first way or (TWO) in the second.
template <bool TWO>
DRANOVEX_AVX2 inline __m256i Probe(const char* at, const WaysAvx2& w) {
    const __m256i bytes = Load(at + w.offset);
    __m256i h = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, w.mask), w.value);
    if constexpr (TWO)
        h = _mm256_or_si256(h, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, w.mask2), w.value2));
    return h;
}
/// The sum of the 32 byte counters.
DRANOVEX_AVX2 inline std::int64_t Sum(__m256i counts) {
    const __m256i s = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    return _mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 1) + _mm256_extract_epi64(s, 2) +
           _mm256_extract_epi64(s, 3);
}

/// The probes of one or two texts over 64 positions at a time, from i while i <= stop. Moves i
/// and cr over the positions without a hit; at the first 64 with one, stops there and returns
/// their hit mask, with their CR mask in crMask. The loop holds no call, so that its constants
/// stay in registers; CR bytes are counted in byte counters, summed now and then.
template <int NP, int W>
DRANOVEX_AVX2 std::uint64_t NextHitAvx2(const char* d, std::int64_t stop,
                                        const LinePatterns::Pattern* pats, std::int64_t& at_i,
                                        std::int64_t& at_cr, std::uint64_t& crMask) {
    // Locals, not the references: stores through a char pointer could alias them.
    std::int64_t i = at_i, cr = at_cr;
    const __m256i vcr = _mm256_set1_epi8('\r');
    const WaysAvx2 w0 = WaysOf(pats[0], 0), w1 = WaysOf(pats[0], 1);
    const WaysAvx2 w2 = WaysOf(pats[NP - 1], 0), w3 = WaysOf(pats[NP - 1], 1);
    const auto hits = [&](const char* at) DRANOVEX_AVX2 {
        // W: the probes of the last text that take their second way (bit 0 the first probe).
        constexpr bool a = NP == 1 && (W & 1), b = NP == 1 && (W & 2);
        __m256i h = _mm256_and_si256(Probe<a>(at, w0), Probe<b>(at, w1));
        if constexpr (NP == 2)
            h = _mm256_or_si256(
                h, _mm256_and_si256(Probe<(W & 1) != 0>(at, w2), Probe<(W & 2) != 0>(at, w3)));
        return h;
    };
    __m256i counts = _mm256_setzero_si256();
    int rounds = 0;
    std::uint64_t found = 0;
    for (; i <= stop; i += 64) {
        const char* at = d + i;
        const __m256i ha = hits(at), hb = hits(at + 32);
        const __m256i ca = _mm256_cmpeq_epi8(Load(at), vcr);
        const __m256i cb = _mm256_cmpeq_epi8(Load(at + 32), vcr);
        const __m256i h = _mm256_or_si256(ha, hb);
        if (!_mm256_testz_si256(h, h)) {
            crMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(ca)) |
                     std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(cb))} << 32;
            found = static_cast<std::uint32_t>(_mm256_movemask_epi8(ha)) |
                    std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hb))} << 32;
            break;
        }
        // Each counter grows by at most 2 a round: summed before it can pass 255.
        counts = _mm256_sub_epi8(_mm256_sub_epi8(counts, ca), cb);
        if (++rounds == 127) {
            cr += Sum(counts);
            counts = _mm256_setzero_si256();
            rounds = 0;
        }
    }
    at_i = i, at_cr = cr + Sum(counts);
    return found;
}

/// The vector filter over the positions of the piece whose loads stay inside it, with `next`
/// the loop of one instruction set; i ends at the first position it did not cover. False when
/// the cap stops the scan.
template <class NextHit>
__attribute__((always_inline)) inline bool RunFilter(PieceFilter& filter,
                                                     const LinePatterns& patterns,
                                                     const Piece& piece, std::int64_t& i,
                                                     std::int64_t& cr, NextHit next) {
    std::int64_t reach = 0;
    for (const LinePatterns::Pattern& p : patterns.Patterns())
        reach = std::max({reach, p.offset[0], p.offset[1]});
    const std::int64_t stop = std::min(piece.size, piece.avail - reach) - 64;
    const LinePatterns::Pattern* pats = patterns.Patterns().data();
    for (;;) {
        std::uint64_t crm = 0;
        std::uint64_t hits = next(piece.data, stop, pats, i, cr, crm);
        if (!hits) return true;
        while (hits) {
            const int j = __builtin_ctzll(hits);
            hits &= hits - 1;
            const std::uint64_t below = crm & ((std::uint64_t{1} << j) - 1);
            if (!filter.Consider(i + j, cr + __builtin_popcountll(below))) return false;
        }
        cr += __builtin_popcountll(crm);
        i += 64;
    }
}

template <int NP, int W>
DRANOVEX_AVX2 bool FilterAvx2(PieceFilter& filter, const LinePatterns& patterns, const Piece& piece,
                              std::int64_t& i, std::int64_t& cr) {
    return RunFilter(filter, patterns, piece, i, cr, NextHitAvx2<NP, W>);
}

#undef DRANOVEX_AVX2

// The same loop over 16-byte vectors, which every x86-64 processor has.
inline __m128i Set1Sse2(unsigned char c) {
    return _mm_set1_epi8(static_cast<char>(c));
}
inline __m128i LoadSse2(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
struct WaysSse2 {
    __m128i mask, value, mask2, value2;
    std::int64_t offset;
};
inline WaysSse2 WaysOfSse2(const LinePatterns::Pattern& p, int k) {
    return {Set1Sse2(p.mask[k][0]), Set1Sse2(p.value[k][0]), Set1Sse2(p.mask[k][1]),
            Set1Sse2(p.value[k][1]), p.offset[k]};
}
template <bool TWO>
inline __m128i ProbeSse2(const char* at, const WaysSse2& w) {
    const __m128i bytes = LoadSse2(at + w.offset);
    __m128i h = _mm_cmpeq_epi8(_mm_or_si128(bytes, w.mask), w.value);
    if constexpr (TWO) h = _mm_or_si128(h, _mm_cmpeq_epi8(_mm_or_si128(bytes, w.mask2), w.value2));
    return h;
}
inline std::int64_t SumSse2(__m128i counts) {
    const __m128i s = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s));
}
inline std::uint64_t Mask64(__m128i a, __m128i b, __m128i c, __m128i d) {
    const auto m = [](__m128i v) {
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))};
    };
    return m(a) | m(b) << 16 | m(c) << 32 | m(d) << 48;
}

template <int NP, int W>
std::uint64_t NextHitSse2(const char* d, std::int64_t stop, const LinePatterns::Pattern* pats,
                          std::int64_t& at_i, std::int64_t& at_cr, std::uint64_t& crMask) {
    std::int64_t i = at_i, cr = at_cr;
    const __m128i vcr = _mm_set1_epi8('\r');
    const WaysSse2 w0 = WaysOfSse2(pats[0], 0), w1 = WaysOfSse2(pats[0], 1);
    const WaysSse2 w2 = WaysOfSse2(pats[NP - 1], 0), w3 = WaysOfSse2(pats[NP - 1], 1);
    const auto hits = [&](const char* at) {
        constexpr bool a = NP == 1 && (W & 1), b = NP == 1 && (W & 2);
        __m128i h = _mm_and_si128(ProbeSse2<a>(at, w0), ProbeSse2<b>(at, w1));
        if constexpr (NP == 2)
            h = _mm_or_si128(
                h, _mm_and_si128(ProbeSse2<(W & 1) != 0>(at, w2), ProbeSse2<(W & 2) != 0>(at, w3)));
        return h;
    };
    const auto crs = [&](const char* at) { return _mm_cmpeq_epi8(LoadSse2(at), vcr); };
    __m128i counts = _mm_setzero_si128();
    int rounds = 0;
    std::uint64_t found = 0;
    for (; i <= stop; i += 64) {
        const char* at = d + i;
        const __m128i h0 = hits(at), h1 = hits(at + 16), h2 = hits(at + 32), h3 = hits(at + 48);
        const __m128i c0 = crs(at), c1 = crs(at + 16), c2 = crs(at + 32), c3 = crs(at + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3)))) {
            crMask = Mask64(c0, c1, c2, c3);
            found = Mask64(h0, h1, h2, h3);
            break;
        }
        // Each counter grows by at most 4 a round: summed before it can pass 255.
        counts = _mm_sub_epi8(_mm_sub_epi8(counts, c0), _mm_add_epi8(c1, _mm_add_epi8(c2, c3)));
        if (++rounds == 63) {
            cr += SumSse2(counts);
            counts = _mm_setzero_si128();
            rounds = 0;
        }
    }
    at_i = i, at_cr = cr + SumSse2(counts);
    return found;
}

template <int NP, int W>
bool FilterSse2(PieceFilter& filter, const LinePatterns& patterns, const Piece& piece,
                std::int64_t& i, std::int64_t& cr) {
    return RunFilter(filter, patterns, piece, i, cr, NextHitSse2<NP, W>);
}

#endif

}  // namespace

LinePatterns::LinePatterns(std::string_view upperQuery) {
    if (upperQuery.empty()) {
        everyLine_ = true;  // every non-empty line matches, "ENDFILE:" lines included
        return;
    }
    Add(kEndMarker, kUpperCase.data());
    // No line holds a CR, so a query with one can only be ended by "ENDFILE:".
    if (upperQuery.find('\r') == std::string_view::npos) Add(upperQuery, kUpperCase.data());
}

LinePatterns LinePatterns::ForWord(std::string_view foldedWord) {
    LinePatterns patterns;
    patterns.Add(kEndMarker, kUpperCase.data());
    if (!foldedWord.empty() && foldedWord.find('\r') == std::string_view::npos)
        patterns.Add(foldedWord, kFold.data());
    return patterns;
}

void LinePatterns::Add(std::string_view text, const unsigned char* fold) {
    patterns_.push_back(MakePattern(text, fold));
    const Pattern& p = patterns_.back();
    earlierWays_ = earlierWays_ || lastWays_ != 0;
    lastWays_ = 0;
    for (int k = 0; k < 2; ++k)
        if (p.mask[k][0] != p.mask[k][1] || p.value[k][0] != p.value[k][1]) lastWays_ |= 1 << k;
    longest_ = std::max(longest_, static_cast<std::int64_t>(p.text.size()));
}

std::size_t RarestWord(const std::vector<std::string>& foldedWords) {
    // The probes' frequencies multiplied: a word probed twice at one byte counts that byte twice
    // over, since every position that passes one probe passes both.
    const auto score = [](const std::string& word) {
        const LinePatterns::Pattern p = MakePattern(word, kFold.data());
        const auto f = [&](int k) {
            return std::uint64_t{Rarity(static_cast<unsigned char>(word[p.offset[k]]))};
        };
        return f(0) * (p.offset[0] == p.offset[1] ? 1000 : f(1));
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < foldedWords.size(); ++i) {
        const std::uint64_t a = score(foldedWords[i]), b = score(foldedWords[best]);
        if (a < b || (a == b && foldedWords[i].size() > foldedWords[best].size())) best = i;
    }
    return best;
}

bool FilterPiece(const LinePatterns& patterns, const Piece& piece, Vectors vectorized,
                 std::size_t cap, std::int64_t& lastLine, RangeScan& out) {
    PieceFilter filter(patterns, piece, cap, lastLine, out);
    std::int64_t cr = out.crCount;
    std::int64_t i = 0;
    bool go = true;
    if (patterns.EveryLine()) {
        go = filter.ScanEveryLine(cr);
    } else {
#if defined(__x86_64__)
        // The vector loops know second ways only in the last text ("ENDFILE:" needs none);
        // other patterns go byte by byte.
        using Loop =
            bool (*)(PieceFilter&, const LinePatterns&, const Piece&, std::int64_t&, std::int64_t&);
        const int kind = (patterns.Patterns().size() == 2 ? 4 : 0) + patterns.LastWays();
        if (patterns.EarlierWays() || vectorized == Vectors::None) {
            // byte by byte below
        } else if (vectorized == Vectors::Best && HasAvx2()) {
            static constexpr Loop avx2[8] = {FilterAvx2<1, 0>, FilterAvx2<1, 1>, FilterAvx2<1, 2>,
                                             FilterAvx2<1, 3>, FilterAvx2<2, 0>, FilterAvx2<2, 1>,
                                             FilterAvx2<2, 2>, FilterAvx2<2, 3>};
            go = avx2[kind](filter, patterns, piece, i, cr);
        } else {
            static constexpr Loop sse2[8] = {FilterSse2<1, 0>, FilterSse2<1, 1>, FilterSse2<1, 2>,
                                             FilterSse2<1, 3>, FilterSse2<2, 0>, FilterSse2<2, 1>,
                                             FilterSse2<2, 2>, FilterSse2<2, 3>};
            go = sse2[kind](filter, patterns, piece, i, cr);
        }
#else
        (void)vectorized;
#endif
        go = go && filter.ScanBytes(i, cr);
    }
    if (!go) return false;  // the cap: out holds the state where it stopped
    out.crCount = cr;
    out.lastCr = filter.LastCrBefore(piece.size);
    return true;
}

}  // namespace dranovex
