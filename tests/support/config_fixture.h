/* A zeroed configuration naming loc.txt and doc.txt, for the reader tests
 * that run in a temporary folder. */
#ifndef CONFIG_FIXTURE_H
#define CONFIG_FIXTURE_H

#include <cstring>

#include "config.h"

inline mexo_config_t config_for(int dim, int obj_n)
{
    mexo_config_t cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.dim = dim;
    cfg.obj_n = obj_n;
    strcpy(cfg.loc_file, "loc.txt");
    strcpy(cfg.doc_file, "doc.txt");
    return cfg;
}

#endif
