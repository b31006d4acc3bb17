/*
 * Fuzz target: the location and keyword files.  The input is a header
 * line "dim obj_n", then the location file, a NUL byte and the keyword
 * file (a missing NUL leaves the keyword file empty).  The child loads
 * them as the driver does.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config.h"
#include "data_load.h"
#include "fuzz_child.h"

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

    mexo_config_t cfg;
    memset(&cfg, 0, sizeof(cfg));
    char header[64];
    size_t header_len = (size_t)(header_end - text) < sizeof(header) - 1 ? (size_t)(header_end - text) : sizeof(header) - 1;
    memcpy(header, text, header_len);
    header[header_len] = '\0';
    if (sscanf(header, "%d %d", &cfg.dim, &cfg.obj_n) != 2 || cfg.dim < 1 || cfg.dim > 16 || cfg.obj_n < 0)
        return; /* the configuration check rejects these before any loading */
    strcpy(cfg.loc_file, "loc.txt");
    strcpy(cfg.doc_file, "doc.txt");
    key_freq_t freq;
    mexo_error_t err;
    read_data_mexo(&cfg, &freq, &err);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_run_in_child(load_dataset, data, size);
    return 0;
}
