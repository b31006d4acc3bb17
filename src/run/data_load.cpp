/*
 * Loading the dataset from the location and keyword files.  Objects are kept in file order in one array and own their
 * rectangle and keyword list; keyword entries are counted in the frequency
 * map, one count per entry.
 */
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "config.h"
#include "data_load.h"
#include "dataset.h"
#include "k_list.h"

static void short_file_error(const char* file, int found, int obj_n)
{
    fprintf(stderr, "%s: %d records found, but obj_n is %d.\n", file, found, obj_n);
    exit(1);
}

static void record_error(const char* file, int record, const char* what)
{
    fprintf(stderr, "%s: record %d: %s.\n", file, record, what);
    exit(1);
}

/* Record i: an id read as "%i", then per dimension one separator character
 * (anything that cannot start a number) and a number.  Progress goes out every 100000 objects. */
static void read_locations(FILE* fp, const char* file, data_t* data_v)
{
    for (int i = 0; i < data_v->obj_n; i++) {
        obj_t* o = &data_v->obj_v[i];
        alloc_obj(o, data_v->dim);
        int got = fscanf(fp, "%i\t", &o->id);
        if (got == EOF)
            short_file_error(file, i, data_v->obj_n);
        if (got != 1)
            record_error(file, i + 1, "the id is not a number");
        for (int j = 0; j < data_v->dim; j++) {
            int sep = getc(fp);
            /* White space after the id is skipped, so a record separated by
             * spaces would lose a coordinate's first character here. */
            if (sep != EOF && (isdigit(sep) || sep == '-' || sep == '+' || sep == '.'))
                record_error(file, i + 1, "a coordinate is not preceded by a separator");
            if (sep == EOF || fscanf(fp, "%f", &o->MBR[j].min) != 1)
                record_error(file, i + 1, "a coordinate is missing or not a number");
            o->MBR[j].max = o->MBR[j].min;
        }
        if (i % 100000 == 0)
            printf("%d\t%d\n", i, o->id);
    }
}

/* Like atoi: white space, a sign and decimal digits; true only when at
 * least one digit is there and nothing but white space follows. */
static bool is_int_token(const char* tok)
{
    char* end;
    strtol(tok, &end, 10);
    if (end == tok)
        return false;
    while (isspace((unsigned char)*end))
        end++;
    return *end == '\0';
}

/* Line i: the id (not compared with the location file), then the keywords,
 * all split at spaces and commas only.  The line end stays in the last
 * token, so a trailing separator gives one more keyword 0. */
static void read_keywords(FILE* fp, const char* file, data_t* data_v, keyfreq_map_t* keyfreq_hashmap)
{
    char* line = NULL;
    size_t cap = 0;
    for (int i = 0; i < data_v->obj_n; i++) {
        if (getline(&line, &cap, fp) < 0) {
            free(line);
            short_file_error(file, i, data_v->obj_n);
        }
        char* save;
        char* tok = strtok_r(line, " ,", &save);
        if (tok == NULL || !is_int_token(tok))
            record_error(file, i + 1, "the id is not a number");
        k_node_t* tail = data_v->obj_v[i].k_head;
        while ((tok = strtok_r(NULL, " ,", &save)) != NULL) {
            long key = strtol(tok, NULL, 10); /* atoi's value: 0 when no digits */
            /* Query generation indexes a table by keyword id up to the
             * largest one, so the table's size max + 1 must fit an int. */
            if (key < 0 || key >= INT_MAX)
                record_error(file, i + 1, "a keyword id is negative or too large");
            add_keyword_entry(tail, (double)key);
            (*keyfreq_hashmap)[(double)key] += 1; /* a new keyword starts at 0 */
        }
    }
    free(line);
}

data_t* read_data_mexo(mexo_config_t* cfg, keyfreq_map_t* keyfreq_hashmap)
{
    data_t* d = alloc_data(cfg->obj_n);
    d->dim = cfg->dim;
    d->key_n = cfg->key_n;

    FILE* fp = fopen(cfg->loc_file, "r");
    if (fp == NULL) {
        fprintf(stderr, "Cannot open the loc file.\n");
        exit(1);
    }
    read_locations(fp, cfg->loc_file, d);
    fclose(fp);

    fp = fopen(cfg->doc_file, "r");
    if (fp == NULL) {
        fprintf(stderr, "Cannot open the doc file.\n");
        exit(1);
    }
    read_keywords(fp, cfg->doc_file, d, keyfreq_hashmap);
    fclose(fp);
    return d;
}
