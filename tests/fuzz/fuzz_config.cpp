/*
 * Fuzz target: config.txt.  The input is the whole file; it is read and
 * checked as the driver does before loading anything, and the outcome is
 * the error's message or the settings read.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config.h"
#include "fuzz_env.h"

static void read_config(void* outcome)
{
    mexo_error_t err;
    mexo_config_t* cfg = read_config_mexo(&err);
    if (cfg == NULL) {
        *(std::string*)outcome = err.message;
        return;
    }
    if (check_config(cfg, &err))
        *(std::string*)outcome = std::string(cfg->loc_file) + " " + cfg->doc_file + " " + cfg->tree_file + " " +
                                 std::to_string(cfg->alg_opt) + " " + std::to_string(cfg->cost_measure);
    else
        *(std::string*)outcome = err.message;
    free(cfg);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_make_workdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_file("config.txt", (const char*)data, size);
    std::string outcome;
    fuzz_in_workdir(read_config, &outcome);
    fuzz_set_outcome(outcome);
    return 0;
}
