/*
 * gen_dataset: writes a synthetic dataset in mexo's two input formats, a
 * location file ("id,x,y" per line) and a keyword file ("id,k1,k2,..." per
 * line).  Output depends only on the options: the generator is a fixed
 * 64-bit mixer seeded by --seed, never the C library's rand().  Keyword
 * frequencies follow a Zipf law over a shuffled vocabulary; locations are
 * uniform in a box or drawn from Gaussian clusters clamped to the box.  The
 * gazetteer profiles mimic place data instead (see gazetteer_object).
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

typedef struct gen_opts {
    long obj_n;       /* objects to write */
    int dim;          /* coordinates per object */
    int keys_min;     /* fewest keywords of an object */
    int keys_max;     /* most keywords of an object */
    int vocab;        /* distinct keywords available, ids 1..vocab */
    double zipf;      /* exponent: the keyword of rank r has weight 1 / r^zipf */
    int clusters;     /* 0: uniform locations; otherwise Gaussian clusters */
    double sigma;     /* cluster spread, as a fraction of the box side */
    double lo, hi;    /* the box [lo, hi] in every dimension */
    unsigned long long seed; /* generator seed */
    const char* loc_file;    /* location file to write */
    const char* doc_file;    /* keyword file to write */
    int profile;             /* PROFILE_* */
} gen_opts_t;

enum {
    PROFILE_SYNTHETIC = 0,  /* Zipf keywords over a shuffled vocabulary */
    PROFILE_GAZETTEER = 1,  /* place data in degrees */
    PROFILE_GAZETTEER_UNIT = 2 /* the same places mapped into [0, 1]^2 */
};

#define TWO_PI 6.283185307179586

/* splitmix64: a full-period 64-bit generator; one state word. */
static unsigned long long next_u64(unsigned long long* s)
{
    unsigned long long z = (*s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/* Uniform in [0, 1) with 53 random bits. */
static double next_unit(unsigned long long* s) { return (double)(next_u64(s) >> 11) * (1.0 / 9007199254740992.0); }

static long next_below(unsigned long long* s, long n) { return (long)(next_unit(s) * (double)n); }

/* Standard normal by the Box-Muller transform (one value per call). */
static double next_normal(unsigned long long* s)
{
    double u1 = 1.0 - next_unit(s); /* in (0, 1], so the logarithm is finite */
    double u2 = next_unit(s);
    return sqrt(-2.0 * log(u1)) * cos(TWO_PI * u2);
}

static void usage_exit(const char* why)
{
    fprintf(stderr,
            "gen_dataset: %s\n"
            "usage: gen_dataset --loc FILE --doc FILE [--n OBJECTS] [--dim D]\n"
            "         [--keys K | --keys MIN-MAX] [--vocab V] [--zipf S]\n"
            "         [--clusters C] [--sigma F] [--box LO,HI] [--seed N]\n"
            "         [--profile synthetic|gazetteer|gazetteer-unit]\n"
            "defaults: --n 1000 --dim 2 --keys 1-4 --vocab 500 --zipf 1.0 --clusters 0\n"
            "          --sigma 0.05 --box 0,10000 --seed 1 --profile synthetic\n"
            "the gazetteer profiles are 2-d and use --n, --seed and --clusters\n"
            "(countries, default 0: one per 2000 objects, at least 4)\n",
            why);
    exit(2);
}

static long parse_long(const char* s, const char* opt)
{
    char* end;
    long v = strtol(s, &end, 10);
    if (end == s || *end != '\0')
        usage_exit(opt);
    return v;
}

static double parse_double(const char* s, const char* opt)
{
    char* end;
    double v = strtod(s, &end);
    if (end == s || *end != '\0')
        usage_exit(opt);
    return v;
}

static void parse_pair(const char* s, char sep, const char* opt, double* a, double* b)
{
    char* end;
    *a = strtod(s, &end);
    if (end == s || (*end != sep && *end != '\0'))
        usage_exit(opt);
    *b = *end == sep ? parse_double(end + 1, opt) : *a;
}

static int parse_profile(const char* s)
{
    if (!strcmp(s, "synthetic"))
        return PROFILE_SYNTHETIC;
    if (!strcmp(s, "gazetteer"))
        return PROFILE_GAZETTEER;
    if (!strcmp(s, "gazetteer-unit"))
        return PROFILE_GAZETTEER_UNIT;
    static char why[512];
    snprintf(why, sizeof why,
             "unknown --profile \"%.400s\"; the profiles are synthetic, gazetteer and gazetteer-unit", s);
    usage_exit(why);
    return PROFILE_SYNTHETIC;
}

static gen_opts_t parse_opts(int argc, char** argv)
{
    gen_opts_t o = {1000, 2, 1, 4, 500, 1.0, 0, 0.05, 0, 10000, 1, NULL, NULL, PROFILE_SYNTHETIC};
    for (int i = 1; i < argc; i++) {
        const char* opt = argv[i];
        if (i + 1 >= argc)
            usage_exit("every option takes a value");
        const char* val = argv[++i];
        double a, b;
        if (!strcmp(opt, "--n"))
            o.obj_n = parse_long(val, opt);
        else if (!strcmp(opt, "--dim"))
            o.dim = (int)parse_long(val, opt);
        else if (!strcmp(opt, "--keys")) {
            parse_pair(val, '-', opt, &a, &b);
            o.keys_min = (int)a, o.keys_max = (int)b;
        } else if (!strcmp(opt, "--vocab"))
            o.vocab = (int)parse_long(val, opt);
        else if (!strcmp(opt, "--zipf"))
            o.zipf = parse_double(val, opt);
        else if (!strcmp(opt, "--clusters"))
            o.clusters = (int)parse_long(val, opt);
        else if (!strcmp(opt, "--sigma"))
            o.sigma = parse_double(val, opt);
        else if (!strcmp(opt, "--box"))
            parse_pair(val, ',', opt, &o.lo, &o.hi);
        else if (!strcmp(opt, "--seed"))
            o.seed = (unsigned long long)parse_long(val, opt);
        else if (!strcmp(opt, "--loc"))
            o.loc_file = val;
        else if (!strcmp(opt, "--doc"))
            o.doc_file = val;
        else if (!strcmp(opt, "--profile"))
            o.profile = parse_profile(val);
        else
            usage_exit("unknown option");
    }
    if (o.loc_file == NULL || o.doc_file == NULL)
        usage_exit("--loc and --doc are required");
    if (o.obj_n < 0 || o.dim < 1 || o.keys_min < 0 || o.keys_max < o.keys_min || o.vocab < 1 ||
        o.keys_max > o.vocab || o.clusters < 0 || o.sigma < 0 || !(o.lo < o.hi))
        usage_exit("an option is out of range (keys must not exceed vocab)");
    if (o.profile != PROFILE_SYNTHETIC && o.dim != 2)
        usage_exit("the gazetteer profiles are 2-d");
    return o;
}

/* Cumulative Zipf weights over ranks 1..vocab, normalised to end at 1. */
static double* zipf_cdf(int vocab, double s)
{
    double* cdf = (double*)malloc(sizeof(double) * (size_t)vocab);
    double acc = 0;
    for (int r = 0; r < vocab; r++)
        cdf[r] = (acc += 1.0 / pow((double)(r + 1), s));
    for (int r = 0; r < vocab; r++)
        cdf[r] /= acc;
    return cdf;
}

/* Rank drawn by binary search: the first rank whose cumulative weight
 * exceeds the uniform value. */
static int draw_rank(const double* cdf, int vocab, unsigned long long* s)
{
    double u = next_unit(s);
    int lo = 0, hi = vocab - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (cdf[mid] > u)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

/* A random permutation of 1..vocab: rank r holds keyword id perm[r]. */
static int* shuffled_ids(int vocab, unsigned long long* s)
{
    int* perm = (int*)malloc(sizeof(int) * (size_t)vocab);
    for (int i = 0; i < vocab; i++)
        perm[i] = i + 1;
    for (int i = vocab - 1; i > 0; i--) {
        int j = (int)next_below(s, i + 1);
        int t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
    }
    return perm;
}

static double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

static void write_object(const gen_opts_t* o, long id, const double* centres, const double* cdf, const int* perm,
                         int* keys, unsigned long long* s, FILE* loc_fp, FILE* doc_fp)
{
    double side = o->hi - o->lo;
    const double* centre = o->clusters ? centres + next_below(s, o->clusters) * o->dim : NULL;
    fprintf(loc_fp, "%ld", id);
    for (int j = 0; j < o->dim; j++) {
        double v = centre ? clamp(centre[j] + o->sigma * side * next_normal(s), o->lo, o->hi)
                          : o->lo + side * next_unit(s);
        fprintf(loc_fp, ",%.4f", v);
    }
    fputc('\n', loc_fp);

    /* Distinct keywords per object: a repeated draw is drawn again. */
    int key_n = o->keys_min + (int)next_below(s, o->keys_max - o->keys_min + 1);
    fprintf(doc_fp, "%ld", id);
    for (int k = 0; k < key_n; k++) {
        int key, dup;
        do {
            key = perm[draw_rank(cdf, o->vocab, s)];
            dup = 0;
            for (int t = 0; t < k; t++)
                dup |= keys[t] == key;
        } while (dup);
        keys[k] = key;
        fprintf(doc_fp, ",%d", key);
    }
    fputc('\n', doc_fp);
}

/* ---- Gazetteer profiles ------------------------------------------------
 * Places grouped into countries (Gaussian blobs of differing size and
 * weight), each country into regions around sub-centres.  Keywords, in this
 * order per object: its country, its region, a feature class from a handful
 * (Zipf-weighted), for populated places a population band, then one to
 * three name words drawn from a Zipf law over a vocabulary twice the object
 * count, so that most are rare and a few ("saint", "river") are common.
 * Keyword ids are numbered 1, 2, ... in order of first appearance, as a
 * dictionary built while reading the places numbers them.  One place in
 * eight lies at exactly the previous place's coordinates, in its region. */

#define GAZ_CLASSES 9 /* feature classes; class 0 is a populated place */
#define GAZ_BANDS 5   /* population bands of populated places */

typedef struct gaz_world {
    int countries;       /* number of countries */
    int regions;         /* regions per country */
    double* centre;      /* country centres, lon/lat pairs */
    double* spread;      /* country spread in degrees */
    double* region_at;   /* region centres, lon/lat pairs, country-major */
    double* country_cdf; /* Zipf weights of the countries */
    double* class_cdf;   /* Zipf weights of the classes */
    double* name_cdf;    /* Zipf weights of the name words */
    int names;           /* name vocabulary */
    int* id;             /* word -> keyword id, 0 until it first appears */
    int next_id;         /* id of the next new word */
    double last_lon, last_lat; /* the previous place */
    int last_country, last_region;
} gaz_world_t;

/* Word slots: countries, regions, classes, bands, then name words. */
static int gaz_region_word(const gaz_world_t* w, int c, int r) { return w->countries + c * w->regions + r; }
static int gaz_class_word(const gaz_world_t* w, int k) { return w->countries * (1 + w->regions) + k; }
static int gaz_band_word(const gaz_world_t* w, int b) { return gaz_class_word(w, GAZ_CLASSES) + b; }
static int gaz_name_word(const gaz_world_t* w, int n) { return gaz_band_word(w, GAZ_BANDS) + n; }

static gaz_world_t gaz_make_world(const gen_opts_t* o, unsigned long long* s)
{
    gaz_world_t w;
    memset(&w, 0, sizeof(w));
    w.countries = o->clusters > 0 ? o->clusters : (int)(o->obj_n / 2000 > 4 ? o->obj_n / 2000 : 4);
    w.regions = 12;
    w.names = o->obj_n * 2 > 1000 ? (int)(o->obj_n * 2) : 1000;
    w.centre = (double*)malloc(sizeof(double) * 2 * (size_t)w.countries);
    w.spread = (double*)malloc(sizeof(double) * (size_t)w.countries);
    w.region_at = (double*)malloc(sizeof(double) * 2 * (size_t)(w.countries * w.regions));
    for (int c = 0; c < w.countries; c++) {
        w.centre[2 * c] = -170.0 + 340.0 * next_unit(s);
        w.centre[2 * c + 1] = -55.0 + 125.0 * next_unit(s);
        w.spread[c] = 0.5 + 6.0 * next_unit(s);
        for (int r = 0; r < w.regions; r++) {
            double* at = w.region_at + 2 * (c * w.regions + r);
            at[0] = w.centre[2 * c] + w.spread[c] * next_normal(s);
            at[1] = w.centre[2 * c + 1] + 0.6 * w.spread[c] * next_normal(s);
        }
    }
    w.country_cdf = zipf_cdf(w.countries, 1.0);
    w.class_cdf = zipf_cdf(GAZ_CLASSES, 1.0);
    w.name_cdf = zipf_cdf(w.names, 0.7);
    w.id = (int*)calloc((size_t)gaz_name_word(&w, w.names), sizeof(int));
    w.next_id = 1;
    w.last_country = -1;
    return w;
}

static void gaz_release_world(gaz_world_t* w)
{
    free(w->centre);
    free(w->spread);
    free(w->region_at);
    free(w->country_cdf);
    free(w->class_cdf);
    free(w->name_cdf);
    free(w->id);
}

/* Writes the keyword id of word slot, numbering it on first appearance. */
static void gaz_put_word(gaz_world_t* w, int slot, FILE* doc_fp)
{
    if (w->id[slot] == 0)
        w->id[slot] = w->next_id++;
    fprintf(doc_fp, ",%d", w->id[slot]);
}

static void gazetteer_object(const gen_opts_t* o, gaz_world_t* w, long id, int* names, unsigned long long* s,
                             FILE* loc_fp, FILE* doc_fp)
{
    int country, region;
    double lon, lat;
    if (w->last_country >= 0 && next_below(s, 8) == 0) {
        country = w->last_country;
        region = w->last_region;
        lon = w->last_lon;
        lat = w->last_lat;
    } else {
        country = draw_rank(w->country_cdf, w->countries, s);
        region = (int)next_below(s, w->regions);
        const double* at = w->region_at + 2 * (country * w->regions + region);
        double spread = 0.15 * w->spread[country];
        lon = clamp(at[0] + spread * next_normal(s), -180.0, 180.0);
        lat = clamp(at[1] + spread * next_normal(s), -90.0, 90.0);
    }
    w->last_country = country;
    w->last_region = region;
    w->last_lon = lon;
    w->last_lat = lat;
    if (o->profile == PROFILE_GAZETTEER_UNIT)
        fprintf(loc_fp, "%ld,%.7f,%.7f\n", id, (lon + 180.0) / 360.0, (lat + 90.0) / 180.0);
    else
        fprintf(loc_fp, "%ld,%.5f,%.5f\n", id, lon, lat);

    fprintf(doc_fp, "%ld", id);
    gaz_put_word(w, country, doc_fp);
    gaz_put_word(w, gaz_region_word(w, country, region), doc_fp);
    int cls = draw_rank(w->class_cdf, GAZ_CLASSES, s);
    gaz_put_word(w, gaz_class_word(w, cls), doc_fp);
    if (cls == 0)
        gaz_put_word(w, gaz_band_word(w, (int)next_below(s, GAZ_BANDS)), doc_fp);
    /* Distinct name words: a repeated draw is dropped. */
    int name_n = 1 + (int)next_below(s, 3);
    for (int k = 0; k < name_n; k++) {
        names[k] = draw_rank(w->name_cdf, w->names, s);
        int dup = 0;
        for (int t = 0; t < k; t++)
            dup |= names[t] == names[k];
        if (!dup)
            gaz_put_word(w, gaz_name_word(w, names[k]), doc_fp);
    }
    fputc('\n', doc_fp);
}

static void write_gazetteer(const gen_opts_t* o, unsigned long long* s, FILE* loc_fp, FILE* doc_fp)
{
    gaz_world_t w = gaz_make_world(o, s);
    int names[3];
    for (long i = 0; i < o->obj_n; i++)
        gazetteer_object(o, &w, i + 1, names, s, loc_fp, doc_fp);
    gaz_release_world(&w);
}

static void write_synthetic(const gen_opts_t* o, unsigned long long* s, FILE* loc_fp, FILE* doc_fp)
{
    double* cdf = zipf_cdf(o->vocab, o->zipf);
    int* perm = shuffled_ids(o->vocab, s);
    double* centres = (double*)malloc(sizeof(double) * (size_t)(o->clusters * o->dim + 1));
    for (int c = 0; c < o->clusters * o->dim; c++)
        centres[c] = o->lo + (o->hi - o->lo) * next_unit(s);
    int* keys = (int*)malloc(sizeof(int) * (size_t)(o->keys_max + 1));
    for (long i = 0; i < o->obj_n; i++)
        write_object(o, i + 1, centres, cdf, perm, keys, s, loc_fp, doc_fp);
    free(cdf);
    free(perm);
    free(centres);
    free(keys);
}

/* An output file opened for writing, or null after a message naming it. */
static FILE* open_output(const char* name)
{
    FILE* fp = fopen(name, "w");
    if (fp == NULL)
        fprintf(stderr, "gen_dataset: cannot write %s: %s.\n", name, strerror(errno));
    return fp;
}

/* Flushes and closes an output file; false after a message naming it. */
static bool close_output(FILE* fp, const char* name)
{
    errno = 0;
    bool failed = fflush(fp) != 0 || ferror(fp);
    int err = errno;
    failed = (fclose(fp) != 0) || failed;
    if (err == 0)
        err = errno;
    if (failed)
        fprintf(stderr, "gen_dataset: cannot write %s: %s.\n", name, err != 0 ? strerror(err) : "write error");
    return !failed;
}

int main(int argc, char** argv)
{
    gen_opts_t o = parse_opts(argc, argv);
    unsigned long long s = o.seed;
    FILE* loc_fp = open_output(o.loc_file);
    FILE* doc_fp = loc_fp != NULL ? open_output(o.doc_file) : NULL;
    if (doc_fp == NULL) {
        if (loc_fp != NULL)
            fclose(loc_fp);
        return 1;
    }
    if (o.profile == PROFILE_SYNTHETIC)
        write_synthetic(&o, &s, loc_fp, doc_fp);
    else
        write_gazetteer(&o, &s, loc_fp, doc_fp);
    bool loc_ok = close_output(loc_fp, o.loc_file);
    bool doc_ok = close_output(doc_fp, o.doc_file);
    return loc_ok && doc_ok ? 0 : 1;
}
