// The bytes of an instance file, as the DIMACS reader sees them: a regular
// file is mapped, anything else (a pipe, a device) is read into a buffer, and
// a gzip, xz or bzip2 file is decompressed in memory first.
//
// A mapped file that shrinks while it is read (another process truncates or
// rewrites it) would kill the reader with SIGBUS at the first page past its
// new end. While a mapping is held, a SIGBUS inside it instead maps zero
// bytes over the part that went away: the reading goes on over zeros (which
// end the text for every reader). Once read, the bytes count as changed
// when that happened or when the file's size or modification time differ
// from those it had when mapped, and the caller rejects the file with a
// clear reason: what was read may be no version of the file. The format is
// told by the first bytes of the file, never by its name; a DIMACS file
// cannot start with any of the three signatures, so plain files are passed
// on untouched.
#pragma once

#include <cstddef>
#include <string>

#include "formula/formula.h"

namespace minfalse {

enum compression { COMPRESSION_NONE, COMPRESSION_GZIP, COMPRESSION_XZ, COMPRESSION_BZIP2 };

// The compressed format announced by the first bytes, or COMPRESSION_NONE.
compression detect_compression(const char* data, size_t size);

// A block of bytes owned by this record: a mapping of the file, or an
// anonymous mapping holding what was read or decompressed.
struct instance_bytes {
    const char* data = nullptr;
    size_t size = 0;
    void* mapping = nullptr;  // munmap'd on release
    size_t mapping_size = 0;
    bool guarded = false;  // a mapping of the file, watched for SIGBUS

    instance_bytes() = default;
    instance_bytes(const instance_bytes&) = delete;
    instance_bytes& operator=(const instance_bytes&) = delete;
    ~instance_bytes() { release(); }
    void release();
    void take(instance_bytes& other);  // releases this, moves other in
    // The file changed while it was mapped: data may hold zeros, or parts
    // of two versions of it.
    bool changed() const;
};

// Called, when set, right after a regular file is mapped and before any of
// it is read: tests change the file there, at the worst moment.
extern void (*instance_mapped_hook)(const char* path);

// Decompresses a whole gzip (every member), xz (every stream) or bzip2
// (every stream) file into out. On failure returns false and sets *reason to
// a short phrase such as "truncated gzip data". Running out of memory ends
// the process through out_of_memory.
bool decompress(compression format, const char* data, size_t size, instance_bytes& out, std::string* reason);

enum input_status {
    INPUT_OK,
    INPUT_CANNOT_OPEN,  // open failed
    INPUT_CANNOT_READ,  // opened, but reading failed (or the file changed meanwhile); *detail says why
    INPUT_BAD_DATA,     // a compressed file that does not decompress; *detail says why
};

// The instance bytes of the file at path, decompressed when compressed.
input_status read_instance_bytes(const char* path, instance_bytes& bytes, std::string* detail);

// Reads the instance at path into f: as WCNF when wcnf_by_name or
// wcnf_by_content (wcnf.h) says so, filling the weighted fields too, else as
// DIMACS CNF.
// Returns 1 when the formula was read, 0 when the file cannot be opened, and
// -1 after printing why a file that opened was rejected (capacity messages,
// unreadable file, malformed content: "c Invalid instance PATH: ...").
int build_instance(const char* path, formula& f);

}  // namespace minfalse
