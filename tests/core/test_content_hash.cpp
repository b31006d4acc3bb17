/* A file's hash is the hash of its bytes whatever its size: empty, shorter
 * than a stripe, across stripes, and longer than one read chunk; a file
 * that cannot be opened has none. */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "content_hash.h"
#include "core_tmpdir.h"

namespace {

class ContentHash : public TmpDirTest {};

TEST_F(ContentHash, FileHashIsTheHashOfItsBytes)
{
    std::mt19937 gen(7);
    for (size_t n : {(size_t)0, (size_t)1, (size_t)31, (size_t)33, (size_t)4097, ((size_t)1 << 20) + 5}) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = (char)(gen() & 0xff);
        write_file("f.bin", bytes);
        uint64_t hash = 0, size = 0;
        ASSERT_TRUE(hash_file("f.bin", &hash, &size)) << n;
        EXPECT_EQ(size, (uint64_t)n);
        EXPECT_EQ(hash, hash_bytes(bytes.data(), bytes.size())) << n << " bytes";
    }
    uint64_t hash, size;
    EXPECT_FALSE(hash_file("missing.bin", &hash, &size));
}

} // namespace
