// Loading an instance file into memory, decompressing it when it is gzip, xz
// or bzip2, and handing the bytes to the DIMACS reader.
#include "formula/input.h"

#include <bzlib.h>
#include <fcntl.h>
#include <signal.h>
#include <lzma.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/wcnf.h"
#include "util/memory.h"

namespace minfalse {

void (*instance_mapped_hook)(const char* path) = nullptr;

namespace {

// The one mapping of a file watched for SIGBUS, and whether zeros have
// been mapped over part of it. The handler touches nothing else.
char* volatile guarded_begin = nullptr;
volatile size_t guarded_size = 0;
volatile sig_atomic_t guarded_shrank = 0;
struct sigaction bus_before;
// The mapped file (a descriptor of its own) and its state when mapped.
int guarded_fd = -1;
struct stat guarded_stat;

void on_bus(int signo, siginfo_t* info, void* context) {
    char* at = static_cast<char*>(info->si_addr);
    char* begin = guarded_begin;
    if (begin != nullptr && at >= begin && at < begin + guarded_size) {
        // The file ends before this page now: zeros from here to the end of
        // the mapping, and the faulting read is made again over them.
        uintptr_t page = reinterpret_cast<uintptr_t>(at) & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
        char* from = reinterpret_cast<char*>(page);
        size_t rest = static_cast<size_t>(begin + guarded_size - from);
        if (mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guarded_shrank = 1;
            return;
        }
    }
    // Not a read of the guarded file: the fault as it would be without us.
    if (bus_before.sa_flags & SA_SIGINFO) {
        if (bus_before.sa_sigaction != nullptr) return bus_before.sa_sigaction(signo, info, context);
    } else if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
        return bus_before.sa_handler(signo);
    }
    signal(SIGBUS, SIG_DFL);  // the read is made again and ends the process
}

bool guard(void* mapping, size_t size, int fd, const struct stat& st) {
    if (guarded_begin != nullptr) return false;  // one at a time
    guarded_fd = dup(fd);
    if (guarded_fd < 0) return false;
    guarded_stat = st;
    struct sigaction action = {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &bus_before) != 0) {
        close(guarded_fd);
        guarded_fd = -1;
        return false;
    }
    guarded_size = size;
    guarded_shrank = 0;
    guarded_begin = static_cast<char*>(mapping);
    return true;
}

void unguard() {
    guarded_begin = nullptr;
    guarded_size = 0;
    sigaction(SIGBUS, &bus_before, nullptr);
    close(guarded_fd);
    guarded_fd = -1;
}

bool guarded_file_changed() {
    if (guarded_shrank) return true;
    struct stat now;
    if (fstat(guarded_fd, &now) != 0) return true;
    return now.st_size != guarded_stat.st_size || now.st_mtim.tv_sec != guarded_stat.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != guarded_stat.st_mtim.tv_nsec;
}

}  // namespace

void instance_bytes::release() {
    if (guarded) unguard();
    if (mapping != nullptr) munmap(mapping, mapping_size);
    data = nullptr;
    size = 0;
    mapping = nullptr;
    mapping_size = 0;
    guarded = false;
}

void instance_bytes::take(instance_bytes& other) {
    release();
    data = other.data;
    size = other.size;
    mapping = other.mapping;
    mapping_size = other.mapping_size;
    guarded = other.guarded;
    other.data = nullptr;
    other.size = 0;
    other.mapping = nullptr;
    other.mapping_size = 0;
    other.guarded = false;
}

bool instance_bytes::changed() const { return guarded && guarded_file_changed(); }

compression detect_compression(const char* data, size_t size) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && b[0] == 0x1f && b[1] == 0x8b) return COMPRESSION_GZIP;
    static const unsigned char XZ_MAGIC[6] = {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00};
    if (size >= 6 && std::memcmp(b, XZ_MAGIC, 6) == 0) return COMPRESSION_XZ;
    // "BZh" and the block size digit: a text line starting "BZh" alone is
    // not taken for a compressed file.
    if (size >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9') return COMPRESSION_BZIP2;
    return COMPRESSION_NONE;
}

namespace {

// An output buffer that doubles when full, so that decompressing n bytes
// costs O(n) copying at most; it is an anonymous mapping, grown by remapping
// (no copy at all) and backed by huge pages where the system allows: the
// buffer of a large instance is written once, and with 4 KiB pages the page
// faults alone cost more than the decompression.
struct growing_buffer {
    char* data = nullptr;
    size_t used = 0;
    size_t capacity = 0;

    explicit growing_buffer(size_t initial) {
        capacity = std::max<size_t>(initial, 1);
        void* m = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) out_of_memory();
        data = static_cast<char*>(m);
        prefer_huge_pages(data, capacity);
    }
    ~growing_buffer() {
        if (data != nullptr) munmap(data, capacity);
    }

    // Room for at least one more byte.
    void reserve_more() {
        if (used < capacity) return;
        if (capacity > SIZE_MAX / 2) out_of_memory();
        void* m = mremap(data, capacity, capacity * 2, MREMAP_MAYMOVE);
        if (m == MAP_FAILED) out_of_memory();
        data = static_cast<char*>(m);
        capacity *= 2;
        prefer_huge_pages(data, capacity);
    }
    size_t room() const { return capacity - used; }

    void hand_over(instance_bytes& out) {
        out.release();
        out.mapping = data;
        out.mapping_size = capacity;
        out.data = data;
        out.size = used;
        data = nullptr;
    }
};

// Compressed benchmark files shrink text three- to tenfold; start there and
// double, so a typical file needs one or two regrowths.
size_t initial_capacity(size_t compressed) {
    return compressed > SIZE_MAX / 4 ? compressed : std::max<size_t>(compressed * 4, size_t{1} << 20);
}

// zlib and libbz2 count in 32-bit units: input and output are handed over in
// slices of at most this many bytes.
constexpr size_t SLICE = UINT_MAX;

bool only_zeros(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

bool inflate_gzip(const unsigned char* in, size_t size, growing_buffer& out, std::string* reason) {
    z_stream z{};
    // 16 + 15: gzip framing only (the signature said gzip), largest window.
    int ret = inflateInit2(&z, 16 + 15);
    if (ret == Z_MEM_ERROR) out_of_memory();
    if (ret != Z_OK) {
        *reason = "cannot start gzip decoder";
        return false;
    }
    const unsigned char* in_end = in + size;
    const unsigned char* next = in;  // first byte not yet handed to zlib
    bool ok = false;
    for (;;) {
        if (z.avail_in == 0 && next < in_end) {
            z.next_in = const_cast<unsigned char*>(next);
            z.avail_in = static_cast<uInt>(std::min<size_t>(static_cast<size_t>(in_end - next), SLICE));
            next += z.avail_in;
        }
        out.reserve_more();
        z.next_out = reinterpret_cast<unsigned char*>(out.data + out.used);
        z.avail_out = static_cast<uInt>(std::min(out.room(), SLICE));
        ret = inflate(&z, Z_NO_FLUSH);
        out.used = static_cast<size_t>(reinterpret_cast<char*>(z.next_out) - out.data);
        bool input_left = z.avail_in > 0 || next < in_end;
        if (ret == Z_STREAM_END) {
            // Concatenated members decode as one file; trailing zero
            // padding (as tape and some archivers leave) is ignored.
            const unsigned char* rest = z.avail_in > 0 ? z.next_in : next;
            if (!input_left || only_zeros(rest, static_cast<size_t>(in_end - rest))) {
                ok = true;
                break;
            }
            inflateReset(&z);
            continue;
        }
        if (ret == Z_MEM_ERROR) out_of_memory();
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) {
            *reason = std::string("corrupt gzip data (") + (z.msg ? z.msg : "invalid stream") + ")";
            break;
        }
        // Z_OK or Z_BUF_ERROR: with output room left and no input left, the
        // member can never end.
        if (!input_left && z.avail_out > 0) {
            *reason = "truncated gzip data";
            break;
        }
    }
    inflateEnd(&z);
    return ok;
}

bool decode_xz(const unsigned char* in, size_t size, growing_buffer& out, std::string* reason) {
    lzma_stream s = LZMA_STREAM_INIT;
    // Concatenated streams (and stream padding) decode as one file.
    lzma_ret ret = lzma_stream_decoder(&s, UINT64_MAX, LZMA_CONCATENATED);
    if (ret == LZMA_MEM_ERROR) out_of_memory();
    if (ret != LZMA_OK) {
        *reason = "cannot start xz decoder";
        return false;
    }
    s.next_in = in;
    s.avail_in = size;
    bool ok = false;
    for (;;) {
        out.reserve_more();
        s.next_out = reinterpret_cast<uint8_t*>(out.data + out.used);
        s.avail_out = out.room();
        ret = lzma_code(&s, LZMA_FINISH);
        out.used = static_cast<size_t>(reinterpret_cast<char*>(s.next_out) - out.data);
        if (ret == LZMA_OK) continue;
        if (ret == LZMA_STREAM_END) {
            ok = true;
            break;
        }
        switch (ret) {
            case LZMA_MEM_ERROR:
                out_of_memory();
            case LZMA_BUF_ERROR:  // all input given, room for output, no progress
                *reason = "truncated xz data";
                break;
            case LZMA_FORMAT_ERROR:
                *reason = "corrupt xz data (bad stream header)";
                break;
            case LZMA_OPTIONS_ERROR:
                *reason = "unsupported xz options";
                break;
            default:  // LZMA_DATA_ERROR: bad data or a failed integrity check
                *reason = "corrupt xz data";
                break;
        }
        break;
    }
    lzma_end(&s);
    return ok;
}

bool decode_bzip2(const unsigned char* in, size_t size, growing_buffer& out, std::string* reason) {
    bz_stream s{};
    int ret = BZ2_bzDecompressInit(&s, 0, 0);
    if (ret == BZ_MEM_ERROR) out_of_memory();
    if (ret != BZ_OK) {
        *reason = "cannot start bzip2 decoder";
        return false;
    }
    const unsigned char* in_end = in + size;
    const unsigned char* next = in;
    bool ok = false;
    for (;;) {
        if (s.avail_in == 0 && next < in_end) {
            s.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(next));
            s.avail_in = static_cast<unsigned>(std::min<size_t>(static_cast<size_t>(in_end - next), SLICE));
            next += s.avail_in;
        }
        out.reserve_more();
        s.next_out = out.data + out.used;
        s.avail_out = static_cast<unsigned>(std::min(out.room(), SLICE));
        ret = BZ2_bzDecompress(&s);
        out.used = static_cast<size_t>(s.next_out - out.data);
        bool input_left = s.avail_in > 0 || next < in_end;
        if (ret == BZ_STREAM_END) {
            // Several streams (as parallel compressors write) form one file.
            const unsigned char* rest = s.avail_in > 0 ? reinterpret_cast<const unsigned char*>(s.next_in) : next;
            if (!input_left || only_zeros(rest, static_cast<size_t>(in_end - rest))) {
                ok = true;
                break;
            }
            unsigned avail = s.avail_in;
            char* pending = s.next_in;
            BZ2_bzDecompressEnd(&s);
            s = bz_stream{};
            ret = BZ2_bzDecompressInit(&s, 0, 0);
            if (ret == BZ_MEM_ERROR) out_of_memory();
            s.next_in = pending;
            s.avail_in = avail;
            continue;
        }
        if (ret == BZ_MEM_ERROR) out_of_memory();
        if (ret != BZ_OK) {
            *reason = "corrupt bzip2 data";
            break;
        }
        if (!input_left && s.avail_out > 0) {
            *reason = "truncated bzip2 data";
            break;
        }
    }
    BZ2_bzDecompressEnd(&s);
    return ok;
}

// Returns 0 on success, else the errno of the failed read.
int read_all(const char* path, int fd, instance_bytes& bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Every byte is read once, in order: the whole file is mapped up
        // front, in one call, rather than by a page fault per 64 KB.
        void* m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (m != MAP_FAILED) {
            if (guard(m, static_cast<size_t>(st.st_size), fd, st)) {
                madvise(m, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
                bytes.mapping = m;
                bytes.mapping_size = static_cast<size_t>(st.st_size);
                bytes.data = static_cast<const char*>(m);
                bytes.size = bytes.mapping_size;
                bytes.guarded = true;
                if (instance_mapped_hook != nullptr) instance_mapped_hook(path);
                return 0;
            }
            munmap(m, static_cast<size_t>(st.st_size));  // read below instead
        }
    }
    growing_buffer buffer(size_t{1} << 20);
    for (;;) {
        buffer.reserve_more();
        ssize_t n = read(fd, buffer.data + buffer.used, buffer.room());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        buffer.used += static_cast<size_t>(n);
    }
    buffer.hand_over(bytes);
    return 0;
}

}  // namespace

bool decompress(compression format, const char* data, size_t size, instance_bytes& out, std::string* reason) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    growing_buffer buffer(initial_capacity(size));
    bool ok = false;
    switch (format) {
        case COMPRESSION_GZIP:
            ok = inflate_gzip(in, size, buffer, reason);
            break;
        case COMPRESSION_XZ:
            ok = decode_xz(in, size, buffer, reason);
            break;
        case COMPRESSION_BZIP2:
            ok = decode_bzip2(in, size, buffer, reason);
            break;
        case COMPRESSION_NONE:
            *reason = "not compressed";
            break;
    }
    if (ok) buffer.hand_over(out);
    return ok;
}

namespace {

const char* const CHANGED = "the file changed while it was read";

input_status changed(instance_bytes& bytes, std::string* detail) {
    bytes.release();
    *detail = CHANGED;
    return INPUT_CANNOT_READ;
}

}  // namespace

input_status read_instance_bytes(const char* path, instance_bytes& bytes, std::string* detail) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return INPUT_CANNOT_OPEN;
    int err = read_all(path, fd, bytes);
    close(fd);
    if (err != 0) {
        *detail = std::strerror(err);
        return INPUT_CANNOT_READ;
    }
    compression format = detect_compression(bytes.data, bytes.size);
    if (format == COMPRESSION_NONE) return INPUT_OK;  // build_instance asks changed() once it has read
    instance_bytes plain;
    bool decoded = decompress(format, bytes.data, bytes.size, plain, detail);
    if (bytes.changed()) return changed(bytes, detail);
    if (!decoded) {
        bytes.release();
        return INPUT_BAD_DATA;
    }
    bytes.take(plain);  // the compressed bytes are released here
    return INPUT_OK;
}

namespace {

int reject(const char* path, const std::string& reason) {
    std::printf("c Invalid instance %s: %s\n", path, reason.c_str());
    std::fflush(stdout);
    return -1;
}

}  // namespace

int build_instance(const char* path, formula& f) {
    instance_bytes bytes;
    std::string detail;
    switch (read_instance_bytes(path, bytes, &detail)) {
        case INPUT_OK:
            break;
        case INPUT_CANNOT_OPEN:
            return 0;
        case INPUT_CANNOT_READ:
            std::printf("c Cannot read %s: %s\n", path, detail.c_str());
            std::fflush(stdout);
            return -1;
        case INPUT_BAD_DATA:
            return reject(path, detail);
    }
    // Everything that is not WCNF by its name or its text is CNF, read as
    // it always was.
    bool weighted = wcnf_by_name(path) || wcnf_by_content(bytes.data, bytes.size);
    parse_status status = weighted ? parse_wcnf(f, bytes.data, bytes.size, &detail)
                                   : parse_dimacs(f, bytes.data, bytes.size, &detail);
    if (bytes.changed()) {
        // What was read may hold zeros where the file went away, or parts
        // of two versions: not the formula of any moment of the file.
        f.clear();
        std::printf("c Cannot read %s: %s\n", path, CHANGED);
        std::fflush(stdout);
        return -1;
    }
    switch (status) {
        case PARSE_OK:
            return 1;
        case PARSE_TOO_MANY_VARS:
        case PARSE_TOO_MANY_CLAUSES:
            std::printf("%s\n", detail.c_str());
            std::fflush(stdout);
            return -1;
        default:
            return reject(path, detail);
    }
}

}  // namespace minfalse
