// gzip, xz and bzip2 files decompressed in memory. The format is told by the
// first bytes, never by the file's name; a DIMACS file cannot start with any
// of the three signatures, so plain files are passed on untouched.
#pragma once

#include <cstddef>
#include <string>

#include "formula/file_bytes.h"

namespace minfalse {

enum compression { COMPRESSION_NONE, COMPRESSION_GZIP, COMPRESSION_XZ, COMPRESSION_BZIP2 };

// The compressed format announced by the first bytes, or COMPRESSION_NONE.
compression detect_compression(const char* data, size_t size);

// Decompresses a whole gzip (every member), xz (every stream) or bzip2
// (every stream) file into out. On failure returns false and sets *reason to
// a short phrase such as "truncated gzip data". Running out of memory ends
// the process through out_of_memory.
bool decompress(compression format, const char* data, size_t size, instance_bytes& out, std::string* reason);

}  // namespace minfalse
