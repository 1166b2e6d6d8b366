// Choosing the format of an instance file and handing its bytes to the
// reader of that format.
#include "formula/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "formula/dimacs.h"
#include "formula/formula.h"
#include "formula/wcnf.h"

namespace minfalse {

namespace {

const char* const CHANGED = "the file changed while it was read";

input_status changed(instance_bytes& bytes, std::string* detail) {
    bytes.release();
    *detail = CHANGED;
    return INPUT_CANNOT_READ;
}

// The formula from the bytes read (or not) from the input called name; the
// name says WCNF when by_name.
load_status load(input_status read, instance_bytes& bytes, std::string& detail, const char* name, bool by_name,
                 formula& f, std::string* message) {
    switch (read) {
        case INPUT_OK:
            break;
        case INPUT_CANNOT_OPEN:
            *message = std::string("c Invalid filename: ") + name;
            return load_status::cannot_open;
        case INPUT_CANNOT_READ:
            *message = std::string("c Cannot read ") + name + ": " + detail;
            return load_status::rejected;
        case INPUT_BAD_DATA:
            *message = std::string("c Invalid instance ") + name + ": " + detail;
            return load_status::rejected;
    }
    // Everything that is not WCNF by its name or its text is CNF.
    bool weighted = by_name || wcnf_by_content(bytes.data, bytes.size);
    parse_status status = weighted ? parse_wcnf(f, bytes.data, bytes.size, &detail)
                                   : parse_dimacs(f, bytes.data, bytes.size, &detail);
    if (bytes.changed()) {
        // What was read may hold zeros where the file went away, or parts
        // of two versions: not the formula of any moment of the file.
        f.clear();
        *message = std::string("c Cannot read ") + name + ": " + CHANGED;
        return load_status::rejected;
    }
    if (status == PARSE_OK) return load_status::loaded;
    // Every fault of the text, the capacities included, is one comment
    // line naming the input: harnesses read the output as result lines and
    // comments, and a bare line would be neither.
    *message = std::string("c Invalid instance ") + name + ": " + detail;
    return load_status::rejected;
}

}  // namespace

input_status read_instance_bytes(const char* path, instance_bytes& bytes, std::string* detail) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return INPUT_CANNOT_OPEN;
    input_status status = read_instance_bytes_from(fd, path, bytes, detail);
    close(fd);
    return status;
}

input_status read_instance_bytes_from(int fd, const char* name, instance_bytes& bytes, std::string* detail) {
    int err = read_file_bytes(name, fd, bytes);
    if (err != 0) {
        *detail = std::strerror(err);
        return INPUT_CANNOT_READ;
    }
    compression format = detect_compression(bytes.data, bytes.size);
    if (format == COMPRESSION_NONE) return INPUT_OK;  // the loading asks changed() once it has read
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

load_status build_instance(const char* path, formula& f, std::string* message) {
    instance_bytes bytes;
    std::string detail;
    input_status read = read_instance_bytes(path, bytes, &detail);
    return load(read, bytes, detail, path, wcnf_by_name(path), f, message);
}

load_status build_instance_from_standard_input(formula& f, std::string* message) {
    instance_bytes bytes;
    std::string detail;
    input_status read = read_instance_bytes_from(0, STANDARD_INPUT_NAME, bytes, &detail);
    return load(read, bytes, detail, STANDARD_INPUT_NAME, false, f, message);
}

}  // namespace minfalse
