// PlainRun: the end of a plain ASCII run, sixteen bytes at a time with SSE2.
#include "files/PlainRun.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

namespace porvik {

namespace {

bool NeedsALook(unsigned char byte) {
    return byte < 0x20 || byte >= 0x80 || byte == ':';
}

}  // namespace

std::size_t EndOfPlainRun(std::string_view text, std::size_t pos) {
    const std::size_t size = text.size();
    const char* const data = text.data();
#if defined(__SSE2__)
    // As signed bytes, every byte of 0x80 or above is negative, so one comparison with 0x20
    // finds both the control characters and the bytes that need converting.
    const auto hits = [](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; pos + 16 <= size; pos += 16) {
        if (const unsigned mask = hits(data + pos)) return pos + std::countr_zero(mask);
    }
    if (pos == size) return size;
    if (size >= 16) {
        // The last sixteen bytes, the ones before `pos` shifted out of the mask.
        const unsigned mask = hits(data + size - 16) >> (16 - (size - pos));
        return mask ? pos + std::countr_zero(mask) : size;
    }
#endif
    while (pos < size && !NeedsALook(static_cast<unsigned char>(data[pos]))) ++pos;
    return pos;
}

}  // namespace porvik
