#include "formula/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "util/memory.h"

namespace minfalse {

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

}  // namespace minfalse
