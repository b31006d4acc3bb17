/*
 * Fuzz target: config.txt.  The input is the whole file; the child reads
 * and checks it as the driver does before loading anything.
 */
#include <cstdint>
#include <cstdlib>

#include "config.h"
#include "fuzz_child.h"

static void read_config(const uint8_t* data, size_t size)
{
    fuzz_write_file("config.txt", (const char*)data, size);
    mexo_config_t* cfg = read_config_mexo();
    check_config(cfg);
    free(cfg);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_run_in_child(read_config, data, size);
    return 0;
}
