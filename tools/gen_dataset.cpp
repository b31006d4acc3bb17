/*
 * gen_dataset: writes a synthetic dataset in mexo's two input formats, a
 * location file ("id,x,y" per line) and a keyword file ("id,k1,k2,..." per
 * line).  Output depends only on the options: the generator is a fixed
 * 64-bit mixer seeded by --seed, never the C library's rand().  Keyword
 * frequencies follow a Zipf law over a shuffled vocabulary; locations are
 * uniform in a box or drawn from Gaussian clusters clamped to the box.
 */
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
} gen_opts_t;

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
            "defaults: --n 1000 --dim 2 --keys 1-4 --vocab 500 --zipf 1.0 --clusters 0\n"
            "          --sigma 0.05 --box 0,10000 --seed 1\n",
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

static gen_opts_t parse_opts(int argc, char** argv)
{
    gen_opts_t o = {1000, 2, 1, 4, 500, 1.0, 0, 0.05, 0, 10000, 1, NULL, NULL};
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
        else
            usage_exit("unknown option");
    }
    if (o.loc_file == NULL || o.doc_file == NULL)
        usage_exit("--loc and --doc are required");
    if (o.obj_n < 0 || o.dim < 1 || o.keys_min < 0 || o.keys_max < o.keys_min || o.vocab < 1 ||
        o.keys_max > o.vocab || o.clusters < 0 || o.sigma < 0 || !(o.lo < o.hi))
        usage_exit("an option is out of range (keys must not exceed vocab)");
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

int main(int argc, char** argv)
{
    gen_opts_t o = parse_opts(argc, argv);
    unsigned long long s = o.seed;
    double* cdf = zipf_cdf(o.vocab, o.zipf);
    int* perm = shuffled_ids(o.vocab, &s);
    double* centres = (double*)malloc(sizeof(double) * (size_t)(o.clusters * o.dim + 1));
    for (int c = 0; c < o.clusters * o.dim; c++)
        centres[c] = o.lo + (o.hi - o.lo) * next_unit(&s);
    int* keys = (int*)malloc(sizeof(int) * (size_t)(o.keys_max + 1));

    FILE* loc_fp = fopen(o.loc_file, "w");
    FILE* doc_fp = fopen(o.doc_file, "w");
    if (loc_fp == NULL || doc_fp == NULL) {
        fprintf(stderr, "gen_dataset: cannot write the output files\n");
        return 1;
    }
    for (long i = 0; i < o.obj_n; i++)
        write_object(&o, i + 1, centres, cdf, perm, keys, &s, loc_fp, doc_fp);
    int bad = ferror(loc_fp) || ferror(doc_fp);
    bad |= fclose(loc_fp) != 0;
    bad |= fclose(doc_fp) != 0;
    free(cdf);
    free(perm);
    free(centres);
    free(keys);
    if (bad) {
        fprintf(stderr, "gen_dataset: writing failed\n");
        return 1;
    }
    return 0;
}
