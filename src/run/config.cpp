/*
 * The run configuration: reading config.txt item by item and the checks
 * made right after reading.  Every input error names the item, goes to
 * standard error and ends the run with status 1 before any output file is
 * written.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "alg_rules.h"
#include "alloc.h"
#include "config.h"

#define CONFIG_FILE "config.txt"
#define CONFIG_SEED_DEFAULT 1

/* ---- Reading config.txt ---- */

/* Reads the next white-space separated item into buf (cap bytes).  Returns
 * the item's full length, which exceeds cap - 1 when it did not fit (buf then
 * holds its start), or -1 at the end of the file.  *nul tells whether the
 * item holds a NUL byte, which would cut it short as a C string. */
static long read_item(FILE* fp, char* buf, long cap, bool* nul)
{
    *nul = false;
    int c;
    do
        c = getc(fp);
    while (c != EOF && isspace(c));
    if (c == EOF)
        return -1;
    long len = 0;
    while (c != EOF && !isspace(c)) {
        if (c == '\0')
            *nul = true;
        if (len < cap - 1)
            buf[len] = (char)c;
        len++;
        c = getc(fp);
    }
    buf[len < cap - 1 ? len : cap - 1] = '\0';
    return len;
}

/* An integer written as C's "%i" reads it (0x hexadecimal, leading 0 octal),
 * taking the whole item; null, or what is wrong with the item for a
 * message: no such integer, or one beyond an int. */
static const char* parse_int_item(const char* item, int* value)
{
    char* end;
    errno = 0;
    long v = strtol(item, &end, 0);
    if (end == item || *end != '\0')
        return "is not an integer";
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return "is an integer beyond the range of an int";
    *value = (int)v;
    return NULL;
}

static void config_error(int pos, const char* name, const char* what, const char* item)
{
    fprintf(stderr, "%s: item %d (%s) %s", CONFIG_FILE, pos, name, what);
    if (item != NULL)
        fprintf(stderr, ": \"%s\"", item);
    fprintf(stderr, ".\n");
    exit(1);
}

typedef struct config_item {
    const char* name; /* field name, used in messages */
    int* num;         /* integer field, or null */
    char* path;       /* path field of MEXO_PATH_LEN bytes, or null */
} config_item_t;

mexo_config_t* read_config_mexo()
{
    mexo_config_t* cfg = (mexo_config_t*)alloc_zeroed(1, sizeof(mexo_config_t));
    FILE* fp = fopen(CONFIG_FILE, "r");
    if (fp == NULL) {
        fprintf(stderr, "The mexo_config file cannot be opened: %s: %s.\n", CONFIG_FILE, strerror(errno));
        exit(1);
    }
    /* A folder opens for reading on some systems and then reads as empty. */
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "The mexo_config file cannot be opened: %s is a directory.\n", CONFIG_FILE);
        exit(1);
    }

    const config_item_t items[] = {
        {"cost_measure", &cfg->cost_measure, NULL}, {"alg_opt", &cfg->alg_opt, NULL},
        {"dim", &cfg->dim, NULL},                   {"obj_n", &cfg->obj_n, NULL},
        {"loc_file", NULL, cfg->loc_file},          {"key_n", &cfg->key_n, NULL},
        {"doc_file", NULL, cfg->doc_file},          {"tree_tag", &cfg->tree_tag, NULL},
        {"tree_file", NULL, cfg->tree_file},        {"q_key_n", &cfg->q_key_n, NULL},
        {"q_set_size", &cfg->q_set_size, NULL},     {"low", &cfg->low, NULL},
        {"high", &cfg->high, NULL},
    };
    const int item_n = (int)(sizeof(items) / sizeof(items[0]));
    char buf[MEXO_PATH_LEN];
    bool nul;

    for (int i = 0; i < item_n; i++) {
        long len = read_item(fp, buf, MEXO_PATH_LEN, &nul);
        if (len < 0)
            config_error(i + 1, items[i].name, "is missing", NULL);
        if (nul)
            config_error(i + 1, items[i].name, "holds a NUL byte", NULL);
        if (items[i].path != NULL) {
            if (len > MEXO_PATH_LEN - 1)
                config_error(i + 1, items[i].name, "is longer than 255 characters", NULL);
            memcpy(items[i].path, buf, (size_t)len + 1);
        } else {
            const char* why = len > MEXO_PATH_LEN - 1 ? "is not an integer" : parse_int_item(buf, items[i].num);
            if (why != NULL)
                config_error(i + 1, items[i].name, why, buf);
        }
    }

    /* The seed is optional; a file that ends after the windows uses seed 1. */
    int seed = CONFIG_SEED_DEFAULT;
    long len = read_item(fp, buf, MEXO_PATH_LEN, &nul);
    const char* why = len < 0 ? NULL : nul || len > MEXO_PATH_LEN - 1 ? "is not an integer" : parse_int_item(buf, &seed);
    if (why != NULL)
        config_error(item_n + 1, "seed", why, nul ? NULL : buf);
    if (len >= 0 && read_item(fp, buf, MEXO_PATH_LEN, &nul) >= 0)
        config_error(item_n + 2, "after the seed", "is more than the file may hold", nul ? NULL : buf);
    cfg->seed = (unsigned)seed;
    srand(cfg->seed);

    fclose(fp);
    return cfg;
}

/* ---- Checks made right after reading ---- */

static void reject_if(bool bad, const char* fmt, int value)
{
    if (!bad)
        return;
    fprintf(stderr, "%s: ", CONFIG_FILE);
    fprintf(stderr, fmt, value);
    fprintf(stderr, "\n");
    exit(1);
}

/* A broken rule's message after the file's name. */
static void reject_unless(bool holds, const char* why)
{
    if (holds)
        return;
    fprintf(stderr, "%s: %s\n", CONFIG_FILE, why);
    exit(1);
}

static workload_rules_t workload_of(const mexo_config_t* cfg)
{
    workload_rules_t w = {cfg->q_key_n, cfg->q_set_size, cfg->low, cfg->high, cfg->dim};
    return w;
}

/* Every configuration rule, one line each; the rules of single algorithms
 * come from the algorithm table.  An undefined cost measure is tested later
 * by the driver, which prints its label first. */
void check_config(mexo_config_t* cfg)
{
    reject_if(cfg->dim < 1, "dim must be at least 1, not %d.", cfg->dim);
    reject_if(cfg->obj_n < 1, "obj_n must be at least 1, not %d.", cfg->obj_n);
    char why[512];
    workload_rules_t w = workload_of(cfg);
    reject_unless(workload_settings_allowed(&w, why, sizeof why), why);
    reject_if(cfg->tree_tag < 0 || cfg->tree_tag > 2,
              "tree_tag must be 0 (build), 1 (load) or 2 (load its snapshot), not %d.", cfg->tree_tag);
    reject_unless(alg_call_allowed(cfg->alg_opt, cfg->cost_measure, cfg->q_key_n, why, sizeof why), why);
}

void check_workload(mexo_config_t* cfg, int k_num)
{
    char why[512];
    workload_rules_t w = workload_of(cfg);
    if (!workload_fits_dataset(&w, k_num, cfg->doc_file, CONFIG_FILE ": ", why, sizeof why)) {
        fprintf(stderr, "%s\n", why);
        exit(1);
    }
}
