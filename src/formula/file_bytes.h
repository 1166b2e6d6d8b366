// The bytes of an instance file in memory: a regular file is mapped, anything
// else (a pipe, a device) is read into a buffer that grows as it fills.
//
// A mapped file that shrinks while it is read (another process truncates or
// rewrites it) would kill the reader with SIGBUS at the first page past its
// new end. While a mapping is held, a SIGBUS inside it instead maps zero
// bytes over the part that went away: the reading goes on over zeros (which
// end the text for every reader). Once read, the bytes count as changed
// when that happened or when the file's size or modification time differ
// from those it had when mapped, and the caller rejects the file: what was
// read may be no version of the file.
#pragma once

#include <cstddef>

namespace minfalse {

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

// An output buffer that doubles when full, so that filling it with n bytes
// costs O(n) copying at most; it is an anonymous mapping, grown by remapping
// (no copy at all) and backed by huge pages where the system allows: the
// buffer of a large instance is written once, and with 4 KiB pages the page
// faults alone cost more than the decompression. Running out of memory ends
// the process through out_of_memory.
struct growing_buffer {
    char* data = nullptr;
    size_t used = 0;
    size_t capacity = 0;

    explicit growing_buffer(size_t initial);
    ~growing_buffer();
    growing_buffer(const growing_buffer&) = delete;
    growing_buffer& operator=(const growing_buffer&) = delete;

    // Room for at least one more byte.
    void reserve_more();
    size_t room() const { return capacity - used; }
    // Moves the bytes into out; the buffer is empty afterwards.
    void hand_over(instance_bytes& out);
};

// Called, when set, right after a regular file is mapped and before any of
// it is read: tests change the file there, at the worst moment.
extern void (*instance_mapped_hook)(const char* path);

// All the bytes of the open file fd (named path, for the hook): mapped and
// guarded when it is a regular file, read otherwise. Returns 0, or the errno
// of the failed read.
int read_file_bytes(const char* path, int fd, instance_bytes& bytes);

}  // namespace minfalse
