#pragma once
// Skipping a nested JSON value by its brackets and strings alone, 64 bytes
// at a time, resumable across the chunks a file is read in.

#include <cstddef>
#include <string_view>

namespace vx::detail {

struct NestedScan {
    long depth = 0;
    bool in_string = false;
    bool escape = false;  // the next byte inside a string is escaped
};

// Scans the whole 64-byte blocks of data[pos, n): true when the value ended
// (`pos` just after its closing bracket), false when the blocks ran out
// (`pos` at the first byte not scanned; call again with more data, or with
// the last bytes padded by blanks to a whole block).
bool scan_blocks_generic(const char* data, std::size_t n, std::size_t& pos, NestedScan& st);
#if VX_HAVE_AVX2_SKIP
bool scan_blocks_avx2(const char* data, std::size_t n, std::size_t& pos, NestedScan& st);
bool scan_blocks_avx512(const char* data, std::size_t n, std::size_t& pos, NestedScan& st);
#endif

// The fastest kernel this processor runs.
bool scan_blocks(const char* data, std::size_t n, std::size_t& pos, NestedScan& st);

}  // namespace vx::detail
