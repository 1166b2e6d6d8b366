// Compressing in memory, as the gzip, xz and bzip2 tools would, for tests
// that make compressed files at run time instead of committing them.
#pragma once

#include <string>

#include "formula/input.h"

// The whole text as one gzip member, one xz stream or one bzip2 stream.
std::string compress_as(minfalse::compression format, const std::string& text);

// The text of an xz or other compressed file, through the solver's own
// decoder; throws when it does not decode.
std::string decompressed_file(const std::string& path);
