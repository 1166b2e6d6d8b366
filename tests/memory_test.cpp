// The run's tables: a table that grows keeps what it held, wherever the
// growth takes it, from a few bytes to past the size where tables are
// mapped on their own.
#include <gtest/gtest.h>

#include <cstddef>

#include "util/memory.h"

using namespace minfalse;

namespace {

TEST(Tables, GrowAndShrinkKeepingTheirContents) {
    // 4 KB (from the heap) and 4 MB (mapped, with 2 MB pages) to start with.
    for (size_t start : {size_t{1} << 10, size_t{1} << 20}) {
        int* table = map_table<int>(start);
        for (size_t i = 0; i < start; ++i) table[i] = static_cast<int>(i * 7 + 1);
        for (size_t size : {start * 3, start * 9 + 5}) {
            table = resize_table(table, size);
            for (size_t i = 0; i < start; ++i) ASSERT_EQ(table[i], static_cast<int>(i * 7 + 1)) << i << " of " << size;
            for (size_t i = start; i < size; ++i) table[i] = -1;  // the new part is there to be written
        }
        table = resize_table(table, start / 2);
        for (size_t i = 0; i < start / 2; ++i) ASSERT_EQ(table[i], static_cast<int>(i * 7 + 1)) << i;
        release_table(table);
    }
}

}  // namespace
