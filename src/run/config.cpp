/*
 * The run configuration: reading config.txt item by item and the checks
 * made right after reading.  Every input error names the item, goes to
 * standard error and ends the run with status 1 before any output file is
 * written.
 */
#include <cctype>
#include <cstdarg>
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

static bool config_error(int pos, const char* name, const char* what, const char* item, mexo_error_t* err)
{
    if (item != NULL)
        return error_set(err, ERR_INPUT, "%s: item %d (%s) %s: \"%s\".", CONFIG_FILE, pos, name, what, item);
    return error_set(err, ERR_INPUT, "%s: item %d (%s) %s.", CONFIG_FILE, pos, name, what);
}

typedef struct config_item {
    const char* name; /* field name, used in messages */
    int* num;         /* integer field, or null */
    char* path;       /* path field of MEXO_PATH_LEN bytes, or null */
} config_item_t;

/* The items of fp into cfg; false, err filled, at the first bad one. */
static bool read_items(FILE* fp, mexo_config_t* cfg, mexo_error_t* err)
{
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
            return config_error(i + 1, items[i].name, "is missing", NULL, err);
        if (nul)
            return config_error(i + 1, items[i].name, "holds a NUL byte", NULL, err);
        if (items[i].path != NULL) {
            if (len > MEXO_PATH_LEN - 1)
                return config_error(i + 1, items[i].name, "is longer than 255 characters", NULL, err);
            memcpy(items[i].path, buf, (size_t)len + 1);
        } else {
            const char* why = len > MEXO_PATH_LEN - 1 ? "is not an integer" : parse_int_item(buf, items[i].num);
            if (why != NULL)
                return config_error(i + 1, items[i].name, why, buf, err);
        }
    }

    /* The seed is optional; a file that ends after the windows uses seed 1. */
    int seed = CONFIG_SEED_DEFAULT;
    long len = read_item(fp, buf, MEXO_PATH_LEN, &nul);
    const char* why = len < 0 ? NULL : nul || len > MEXO_PATH_LEN - 1 ? "is not an integer" : parse_int_item(buf, &seed);
    if (why != NULL)
        return config_error(item_n + 1, "seed", why, nul ? NULL : buf, err);
    if (len >= 0 && read_item(fp, buf, MEXO_PATH_LEN, &nul) >= 0)
        return config_error(item_n + 2, "after the seed", "is more than the file may hold", nul ? NULL : buf, err);
    cfg->seed = (unsigned)seed;
    return true;
}

mexo_config_t* read_config_mexo(mexo_error_t* err)
{
    FILE* fp = fopen(CONFIG_FILE, "r");
    if (fp == NULL) {
        error_set(err, ERR_INPUT, "The mexo_config file cannot be opened: %s: %s.", CONFIG_FILE, strerror(errno));
        return NULL;
    }
    /* A folder opens for reading on some systems and then reads as empty. */
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(fp);
        error_set(err, ERR_INPUT, "The mexo_config file cannot be opened: %s is a directory.", CONFIG_FILE);
        return NULL;
    }
    mexo_config_t* cfg = (mexo_config_t*)alloc_zeroed(1, sizeof(mexo_config_t));
    bool read = read_items(fp, cfg, err);
    fclose(fp);
    if (!read) {
        free(cfg);
        return NULL;
    }
    srand(cfg->seed);
    return cfg;
}

/* ---- Checks made right after reading ---- */

/* True when the rule holds; else false, err holding the broken rule's
 * message after the file's name. */
static bool holds(bool good, mexo_error_t* err, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

static bool holds(bool good, mexo_error_t* err, const char* fmt, ...)
{
    if (good)
        return true;
    char why[ERROR_MESSAGE_MAX];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, sizeof why, fmt, ap);
    va_end(ap);
    return error_set(err, ERR_INPUT, "%s: %s", CONFIG_FILE, why);
}

static workload_rules_t workload_of(const mexo_config_t* cfg)
{
    workload_rules_t w = {cfg->q_key_n, cfg->q_set_size, cfg->low, cfg->high, cfg->dim};
    return w;
}

/* Every configuration rule, one line each; the rules of single algorithms
 * come from the algorithm table.  An undefined cost measure is tested later
 * by the driver, which prints its label first. */
bool check_config(mexo_config_t* cfg, mexo_error_t* err)
{
    char why[512];
    workload_rules_t w = workload_of(cfg);
    return holds(cfg->dim >= 1, err, "dim must be at least 1, not %d.", cfg->dim) &&
           holds(cfg->obj_n >= 1, err, "obj_n must be at least 1, not %d.", cfg->obj_n) &&
           holds(workload_settings_allowed(&w, why, sizeof why), err, "%s", why) &&
           holds(cfg->tree_tag >= 0 && cfg->tree_tag <= 2, err,
                 "tree_tag must be 0 (build), 1 (load) or 2 (load its snapshot), not %d.", cfg->tree_tag) &&
           holds(alg_call_allowed(cfg->alg_opt, cfg->cost_measure, cfg->q_key_n, why, sizeof why), err, "%s", why);
}

bool check_workload(mexo_config_t* cfg, int k_num, mexo_error_t* err)
{
    char why[512];
    workload_rules_t w = workload_of(cfg);
    if (!workload_fits_dataset(&w, k_num, cfg->doc_file, CONFIG_FILE ": ", why, sizeof why))
        return error_set(err, ERR_INPUT, "%s", why);
    return true;
}
