/*
 * The run configuration: reading config.txt item by item, the checks made
 * right after reading, and the label tables of the cost measures and the
 * algorithms.  Every input error names the item, goes to standard error and
 * ends the run with status 1 before any output file is written.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "config.h"
#include "sum_alg.h"

#define CONFIG_FILE "config.txt"
#define CONFIG_SEED_DEFAULT 1

/* ---- Label tables ---- */

static const char* const cost_labels[] = {
    "The MaxMax measurement:",  "The MaxMax2 measurement:", "The Sum measurement:",
    "The max measurement:",     "The MinMax measurement:",  "The MinMax2 measurement:",
    "The SumMax measurement:",  "The SumMax2 measurement:",
};

typedef struct alg_name {
    int alg_opt;       /* algorithm number of the configuration */
    const char* label; /* line printed before the first query */
} alg_name_t;

static const alg_name_t alg_names[] = {
    {1, "Unified-Exact:"},   {2, "Unified-Appro:"},   {3, "Korr-Exact:"},
    {4, "Korr-Appro1:"},     {5, "Korr-Appro2:"},     {6, "Vesp-Exact:"},
    {7, "Vesp-Appro:"},      {8, "Korr-Sum-Exact:"},  {9, "Korr-Sum-Appro:"},
    {32, "Korr-Exact-new:"}, {52, "Korr-Appro2-new:"}, {82, "Sum-Exact-new:"},
};

const char* cost_label(int cost_measure)
{
    if (cost_measure < 1 || cost_measure > 8)
        return NULL;
    return cost_labels[cost_measure - 1];
}

int alg_table_size() { return (int)(sizeof(alg_names) / sizeof(alg_names[0])); }

int alg_table_number(int pos) { return alg_names[pos].alg_opt; }

const char* alg_label(int alg_opt)
{
    for (int i = 0; i < alg_table_size(); i++)
        if (alg_names[i].alg_opt == alg_opt)
            return alg_names[i].label;
    return NULL;
}

/* ---- Reading config.txt ---- */

/* Reads the next white-space separated item into buf (cap bytes).  Returns
 * the item's full length, which exceeds cap - 1 when it did not fit (buf then
 * holds its start), or -1 at the end of the file. */
static long read_item(FILE* fp, char* buf, long cap)
{
    int c;
    do
        c = getc(fp);
    while (c != EOF && isspace(c));
    if (c == EOF)
        return -1;
    long len = 0;
    while (c != EOF && !isspace(c)) {
        if (len < cap - 1)
            buf[len] = (char)c;
        len++;
        c = getc(fp);
    }
    buf[len < cap - 1 ? len : cap - 1] = '\0';
    return len;
}

/* An integer written as C's "%i" reads it (0x hexadecimal, leading 0 octal),
 * taking the whole item; false when the item is not such an integer. */
static bool parse_int_item(const char* item, int* value)
{
    char* end;
    errno = 0;
    long v = strtol(item, &end, 0);
    if (end == item || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = (int)v;
    return true;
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
        fprintf(stderr, "The mexo_config file cannot be opened.\n");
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

    for (int i = 0; i < item_n; i++) {
        long len = read_item(fp, buf, MEXO_PATH_LEN);
        if (len < 0)
            config_error(i + 1, items[i].name, "is missing", NULL);
        if (items[i].path != NULL) {
            if (len > MEXO_PATH_LEN - 1)
                config_error(i + 1, items[i].name, "is longer than 255 characters", NULL);
            memcpy(items[i].path, buf, (size_t)len + 1);
        } else if (len > MEXO_PATH_LEN - 1 || !parse_int_item(buf, items[i].num)) {
            config_error(i + 1, items[i].name, "is not an integer", buf);
        }
    }

    /* The seed is optional; a file that ends after the windows uses seed 1. */
    int seed = CONFIG_SEED_DEFAULT;
    long len = read_item(fp, buf, MEXO_PATH_LEN);
    if (len >= 0 && (len > MEXO_PATH_LEN - 1 || !parse_int_item(buf, &seed)))
        config_error(item_n + 1, "seed", "is not an integer", buf);
    srand((unsigned)seed);

    fclose(fp);
    return cfg;
}

/* ---- Checks made right after reading ---- */

#define MEXO_STR_(x) #x
#define MEXO_STR(x) MEXO_STR_(x) /* a macro's value as a string literal */

static void reject_if(bool bad, const char* fmt, int value)
{
    if (!bad)
        return;
    fprintf(stderr, "%s: ", CONFIG_FILE);
    fprintf(stderr, fmt, value);
    fprintf(stderr, "\n");
    exit(1);
}

static void reject_unknown_alg(int alg_opt)
{
    if (alg_label(alg_opt) != NULL)
        return;
    fprintf(stderr, "%s: alg_opt %d is not an algorithm number; the numbers are", CONFIG_FILE, alg_opt);
    for (int i = 0; i < alg_table_size(); i++)
        fprintf(stderr, " %d", alg_table_number(i));
    fprintf(stderr, ".\n");
    exit(1);
}

/* Every configuration rule, one line each.  Rules that hold only for some
 * algorithms name the algorithm in their condition.  The cost measure
 * itself is tested later by the driver, which prints its label first. */
void check_config(mexo_config_t* cfg)
{
    reject_if(cfg->dim < 1, "dim must be at least 1, not %d.", cfg->dim);
    reject_if(cfg->obj_n < 0, "obj_n must not be negative, not %d.", cfg->obj_n);
    reject_if(cfg->q_key_n < 0, "q_key_n must not be negative, not %d.", cfg->q_key_n);
    reject_if(cfg->q_set_size < 0, "q_set_size must not be negative, not %d.", cfg->q_set_size);
    reject_if(cfg->tree_tag != 0 && cfg->tree_tag != 1, "tree_tag must be 0 (build) or 1 (load), not %d.",
              cfg->tree_tag);
    reject_unknown_alg(cfg->alg_opt);
    reject_if(cfg->alg_opt == 32 && (cfg->cost_measure == 3 || cfg->cost_measure == 4 || cfg->cost_measure == 8),
              "alg_opt 32 (Korr-Exact-new) serves the cost measures 1, 2, 5, 6 and 7 only, not %d.",
              cfg->cost_measure);
    reject_if((cfg->alg_opt == 8 || cfg->alg_opt == 82) && cfg->q_key_n > SUM_EXACT_MAX_KEYWORDS,
              "q_key_n must be at most " MEXO_STR(SUM_EXACT_MAX_KEYWORDS)
              " for algorithms 8 and 82, whose tables hold 2^q_key_n entries, not %d.",
              cfg->q_key_n);
}
