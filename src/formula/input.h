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
// The same from the open descriptor fd (named name for the mapping's hook),
// which stays open.
input_status read_instance_bytes_from(int fd, const char* name, instance_bytes& bytes, std::string* detail);

enum class load_status {
    loaded,
    cannot_open,  // "c Invalid filename: PATH"
    rejected,     // the file opened but holds no usable formula
};

// Reads the instance at path into f: as WCNF when wcnf_by_name or
// wcnf_by_content (wcnf.h) says so, filling the weighted fields too, else as
// DIMACS CNF.
// Unless the formula was read, *message is set to the line to write (no
// final line feed): "c Invalid filename: PATH", "c Cannot read PATH: ..." or
// "c Invalid instance PATH: ..." (the capacity messages too).
load_status build_instance(const char* path, formula& f, std::string* message);

// The name of standard input on a command line, and in the messages and the
// closing block of a run that reads it.
inline constexpr const char* STANDARD_INPUT_NAME = "-";

// The same from standard input (the command line's "-"), read as a pipe is
// (a redirected regular file is mapped like any file, from its start), plain
// or compressed. There is no file name to tell the format: WCNF when
// wcnf_by_content says so. The messages name it "-". Standard input is left
// open.
load_status build_instance_from_standard_input(formula& f, std::string* message);

}  // namespace minfalse
