// PlainRun: where a run of plain ASCII in a value ends, the bytes the output file writes as they
// are without looking at them one by one.
#pragma once

#include <cstddef>
#include <string_view>

namespace porvik {

/// The first position from `pos` on (pos <= size) that holds a byte the value writers must look
/// at: a control character (below 0x20), a colon, or a byte of 0x80 or above. The text's size
/// when there is none. Where the processor has SSE2, sixteen bytes are tested at a time.
std::size_t EndOfPlainRun(std::string_view text, std::size_t pos);

}  // namespace porvik
