/*
 * Fuzz target: the location and keyword files.  The input is a header
 * line "dim obj_n", then the location file, a NUL byte and the keyword
 * file (a missing NUL leaves the keyword file empty).  An index is opened
 * on them, as a run loads its dataset, and closed again; the outcome is
 * the index's sizes or the error's message.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_env.h"
#include "mexo_api.h"

static const int MAX_OBJECTS = 1 << 16; /* ample for the longest input (-max_len) */

static void load_dataset(const uint8_t* data, size_t size)
{
    const char* text = (const char*)data;
    const char* end = text + size;
    const char* header_end = (const char*)memchr(text, '\n', size);
    if (header_end == NULL)
        return;
    const char* nul = (const char*)memchr(header_end, '\0', (size_t)(end - header_end));
    const char* loc = header_end + 1;
    const char* loc_end = nul != NULL ? nul : end;
    const char* doc = nul != NULL ? nul + 1 : end;
    fuzz_write_file("loc.txt", loc, (size_t)(loc_end - loc));
    fuzz_write_file("doc.txt", doc, (size_t)(end - doc));

    std::string header(text, (size_t)(header_end - text) < 63 ? (size_t)(header_end - text) : 63);
    int dim, obj_n;
    if (sscanf(header.c_str(), "%d %d", &dim, &obj_n) != 2 || dim < 1 || dim > 16 || obj_n < 1)
        return; /* the configuration check rejects these before any loading */
    /* The records are allocated before the files are read: a count far
     * beyond any input here would only run out of memory. */
    if (obj_n > MAX_OBJECTS)
        obj_n = MAX_OBJECTS;
    std::string loc_path = fuzz_path("loc.txt"), doc_path = fuzz_path("doc.txt");
    mexo_dataset_t d = {loc_path.c_str(), doc_path.c_str(), dim, obj_n, NULL};
    mexo_error_t err;
    mexo_index_t* idx = mexo_index_open(&d, &err);
    if (idx == NULL) {
        fuzz_set_outcome(err.message);
        return;
    }
    mexo_index_info_t info = mexo_index_info(idx);
    fuzz_set_outcome(std::to_string(info.obj_n) + " objects, " + std::to_string(info.key_n) + " keywords");
    mexo_index_close(idx);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    load_dataset(data, size);
    return 0;
}
