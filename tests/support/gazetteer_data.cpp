/* Gazetteer-shaped test instances: the generator writes the files into a
 * temporary folder, which is parsed here and removed again. */
#include "gazetteer_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "reference.h"

/* Numbers of a line after its id, separated by commas. */
static std::vector<double> line_numbers(char* line)
{
    std::vector<double> v;
    char* save = NULL;
    // The first call only cuts off the id and its result is dropped, so "12,5,7" gives {5, 7}. The
    // line is cut up in place.
    strtok_r(line, ",\n", &save);
    for (char* t = strtok_r(NULL, ",\n", &save); t != NULL; t = strtok_r(NULL, ",\n", &save))
        v.push_back(strtod(t, NULL));
    return v;
}

// One row per line, in file order. A file that can't be opened gives no rows, which the count
// check in ref_gazetteer_data turns into an abort for any positive obj_n.
static std::vector<std::vector<double>> read_lines(const std::string& path)
{
    std::vector<std::vector<double>> rows;
    FILE* fp = fopen(path.c_str(), "r");
    if (fp == NULL)
        return rows;
    char line[4096];
    while (fgets(line, sizeof line, fp) != NULL)
        rows.push_back(line_numbers(line));
    fclose(fp);
    return rows;
}

data_t* ref_gazetteer_data(mem_count_t* mem, unsigned seed, int obj_n, bool unit_square)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/mexo_gaz_XXXXXX";
    if (mkdtemp(tmpl) == NULL)
        abort();
    std::string dir = tmpl;
    std::string cmd = std::string("'") + GEN_DATASET_BIN + "' --profile " +
                      (unit_square ? "gazetteer-unit" : "gazetteer") + " --n " + std::to_string(obj_n) +
                      " --seed " + std::to_string(seed) + " --loc " + dir + "/loc.txt --doc " + dir + "/doc.txt";
    if (system(cmd.c_str()) != 0)
        abort();
    // Both files are read before they are removed, and they are removed before rmdir, which takes
    // only an empty folder.
    std::vector<std::vector<double>> locs = read_lines(dir + "/loc.txt");
    std::vector<std::vector<double>> keys = read_lines(dir + "/doc.txt");
    remove((dir + "/loc.txt").c_str());
    remove((dir + "/doc.txt").c_str());
    rmdir(dir.c_str());
    // The ids were dropped in parsing, so row i of one file is paired with row i of the other by
    // position alone. Unequal counts would break that pairing.
    if ((int)locs.size() != obj_n || (int)keys.size() != obj_n)
        abort();
    std::vector<float> coords;
    for (const std::vector<double>& xy : locs)
        coords.insert(coords.end(), {(float)xy[0], (float)xy[1]});
    return ref_make_data(mem, obj_n, 2, coords.data(), keys);
}

static std::vector<double> keys_of_obj(const obj_t* o)
{
    std::vector<double> v;
    for (k_node_t* k = o->k_head->next; k != NULL; k = k->next)
        v.push_back(k->key);
    return v;
}

query_t* ref_gazetteer_query(unsigned seed, const data_t* data, int key_n)
{
    std::mt19937 rng(seed);
    // A uniform index in 0..n-1; n must be at least 1.
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const obj_t* anchor = &data->obj_v[below(data->obj_n)];
    std::vector<double> own = keys_of_obj(anchor);
    std::shuffle(own.begin(), own.end(), rng);
    // At least one slot is left for the loop below: with key_n 3, an anchor of five keywords gives
    // two of them after the shuffle. key_n must be at least 1, or the end would fall before the
    // beginning.
    std::vector<double> keys(own.begin(), own.begin() + std::min((int)own.size(), key_n - 1));
    /* Places of the anchor's country hold its first keyword. */
    std::vector<const obj_t*> near;
    // Reads the first entry of every object, so each must hold a keyword. The anchor matches
    // itself, hence near is never empty and below() gets a valid bound.
    for (int i = 0; i < data->obj_n; i++)
        if (data->obj_v[i].k_head->next->key == anchor->k_head->next->key)
            near.push_back(&data->obj_v[i]);
    // The cap ends the loop when these places hold fewer than key_n distinct keywords; the query
    // then has fewer.
    for (int tries = 0; (int)keys.size() < key_n && tries < 1000; tries++) {
        std::vector<double> other = keys_of_obj(near[below((int)near.size())]);
        double k = other[below((int)other.size())];
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    }
    float at[2] = {anchor->MBR[0].min, anchor->MBR[1].min};
    // In about half of the queries the location moves a fraction t of the way to another place:
    // from 10 towards 20 with t = 0.25 gives 12.5. The draw may hit the anchor or a place at its
    // location, which leaves the point where it was.
    if (below(2) == 1) {
        const obj_t* other = near[below((int)near.size())];
        float t = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        for (int j = 0; j < 2; j++)
            at[j] += t * (other->MBR[j].min - at[j]);
    }
    return ref_make_query(2, at, keys);
}
