// An instance file into the formula store: its bytes (file_bytes.h), plain
// or decompressed (decompress.h), go to the WCNF reader or the DIMACS CNF
// reader. Nothing here writes to the user: a file that cannot be used comes
// back with the message that says why, and the caller writes it.
#pragma once

#include <string>

#include "formula/decompress.h"
#include "formula/file_bytes.h"
#include "formula/formula.h"

namespace minfalse {

enum input_status {
    INPUT_OK,
    INPUT_CANNOT_OPEN,  // open failed
    INPUT_CANNOT_READ,  // opened, but reading failed (or the file changed meanwhile); *detail says why
    INPUT_BAD_DATA,     // a compressed file that does not decompress; *detail says why
};

// The instance bytes of the file at path, decompressed when compressed.
input_status read_instance_bytes(const char* path, instance_bytes& bytes, std::string* detail);

enum class load_status {
    loaded,
    cannot_open,  // "c Invalid filename: PATH"
    rejected,     // the file opened but holds no usable formula
};

// Reads the instance at path into f: as WCNF when wcnf_by_name or
// wcnf_by_content (wcnf.h) says so, filling the weighted fields too, else as
// DIMACS CNF.
// Unless the formula was read, *message is set to the lines to write (no
// final line feed): the filename line, the capacity messages, "c Cannot read
// PATH: ..." or "c Invalid instance PATH: ...".
load_status build_instance(const char* path, formula& f, std::string* message);

}  // namespace minfalse
