/*
 * Turns text into gzip, xz or bzip2 bytes in memory, and reads files back through the solver's
 * detection and decoding. Each encoder allocates a worst-case buffer, compresses in a single call
 * and trims the string to the length written. Library failures become exceptions, so a test never
 * goes on with partial data.
 */
#include "support/compress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <stdexcept>

#include "support/run.h"

using namespace minfalse;

namespace {

std::string gzip(const std::string& text) {
    z_stream z{};
    // 16 + 15: gzip framing, largest window.
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // The bound is large enough for one deflate call with Z_FINISH to reach the end of the stream.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Checked only after deflateEnd, so the stream's memory is released before a throw.
    if (ret != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::string xz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t used = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                text.size(), reinterpret_cast<uint8_t*>(out.data()), &used, out.size()) != LZMA_OK)
        throw std::runtime_error("lzma_easy_buffer_encode");
    out.resize(used);
    return out;
}

std::string bzip2(const std::string& text) {
    // Room for input that does not shrink: 1% plus 600 bytes, so 10000 bytes get 10700. The call
    // takes size as the capacity and overwrites it with the compressed length.
    unsigned size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
    std::string out(size, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()),
                                 9, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzBuffToBuffCompress");
    out.resize(size);
    return out;
}

}  // namespace

std::string compress_as(compression format, const std::string& text) {
    switch (format) {
        case COMPRESSION_GZIP:
            return gzip(text);
        case COMPRESSION_XZ:
            return xz(text);
        case COMPRESSION_BZIP2:
            return bzip2(text);
        case COMPRESSION_NONE:
            break;
    }
    return text;
}

std::string decompressed_file(const std::string& path) {
    std::string bytes = read_file(path);
    instance_bytes out;
    std::string reason;
    compression format = detect_compression(bytes.data(), bytes.size());
    // Plain files come back unchanged, so callers need not know whether a file is compressed.
    if (format == COMPRESSION_NONE) return bytes;
    if (!decompress(format, bytes.data(), bytes.size(), out, &reason)) throw std::runtime_error(path + ": " + reason);
    return std::string(out.data, out.size);
}
