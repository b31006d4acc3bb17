/* queries.csv read back for end-to-end tests, and the gazetteer-shaped
 * dataset those tests run on, written as location and keyword files. */
#ifndef QUERIES_CSV_H
#define QUERIES_CSV_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference.h"
#include "result_file.h"
#include "test_tree.h"

/* parse_rows fills this by position, so the members must stay in the column order of the header
   line it checks. */
struct query_row {
    int n;
    std::vector<double> keys;
    std::vector<float> loc;
    std::vector<int> ids;
    int size;
    double cost;
    double seconds; /* median of the timed calls */
    double min, max;
    int repeats;
    std::string status;
};

/* Splits on whitespace and stops at the first word that doesn't convert: "3 x 5" read as int gives
   {3}. An empty field gives an empty list. */
template <typename T> inline std::vector<T> words_of(const std::string& field)
{
    std::vector<T> v;
    std::stringstream ss(field);
    T x;
    while (ss >> x)
        v.push_back(x);
    return v;
}

/* An empty field between commas is kept, but one after the last comma is not: "a,,b" gives three
   fields and "a,b," two. A row with an empty status thus fails the count of 11 in parse_rows. */
inline std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string x;
    while (std::getline(ss, x, ','))
        f.push_back(x);
    return f;
}

inline std::vector<query_row> parse_rows(const std::string& text)
{
    std::vector<std::string> L = lines_of(text);
    std::vector<query_row> rows;
    EXPECT_FALSE(L.empty());
    /* EXPECT_FALSE records a failure but doesn't return, so this guard keeps L[0] from being read
       on empty text. */
    if (L.empty())
        return rows;
    EXPECT_EQ(L[0], "query,keywords,location,answer_ids,answer_size,cost,cpu_seconds,cpu_min,cpu_max,repeats,status");
    for (size_t i = 1; i < L.size(); i++) {
        std::vector<std::string> f = fields_of(L[i]);
        EXPECT_EQ(f.size(), 11u) << L[i];
        /* A row with a wrong field count ends the parsing, as f[10] might not exist; the rows
           before it are still returned. */
        if (f.size() != 11)
            break;
        rows.push_back({atoi(f[0].c_str()), words_of<double>(f[1]), words_of<float>(f[2]), words_of<int>(f[3]),
                        atoi(f[4].c_str()), atof(f[5].c_str()), atof(f[6].c_str()), atof(f[7].c_str()),
                        atof(f[8].c_str()), atoi(f[9].c_str()), f[10]});
    }
    return rows;
}

/* 240 objects in degrees: keyword 1 on nine in ten objects, the rest numbered
 * in order of first appearance with a skewed frequency, and every fifth
 * object placed on its predecessor's location. */
inline data_t* gazetteer_like(std::string* loc, std::string* doc)
{
    const int n = 240;
    std::mt19937 rng(11);
    std::vector<float> coords;
    std::vector<std::vector<double>> keys(n);
    int next_key = 2;
    for (int i = 0; i < n; i++) {
        if (i % 5 == 4) {
            /* Both pushes use size() - 2: after the first has appended x, that index has moved on
               to the predecessor's y. The first such object is i = 4, so a predecessor exists. */
            coords.push_back(coords[coords.size() - 2]);
            coords.push_back(coords[coords.size() - 2]);
        } else {
            coords.push_back(std::uniform_real_distribution<float>(100.0f, 110.0f)(rng));
            coords.push_back(std::uniform_real_distribution<float>(-40.0f, -30.0f)(rng));
        }
        if (rng() % 10 != 0)
            keys[i].push_back(1);
        int extra = 1 + (int)(rng() % 3);
        for (int k = 0; k < extra; k++) {
            /* Squaring favours small ids. The result lies in 2..next_key: with next_key 11, a draw
               of 0.5 gives 2 + (int)2.5 = 4. */
            int key = 2 + (int)(std::pow(std::uniform_real_distribution<double>(0, 1)(rng), 2.0) * (next_key - 1));
            /* Only a draw of next_key itself opens the next id, so new ids appear without gaps, up
               to 40. */
            if (key == next_key && next_key < 40)
                next_key++;
            /* Repeats are dropped, so an object may get fewer than extra keywords. The first draw
               is at least 2 and always enters, so no object is left without one. */
            if (std::find(keys[i].begin(), keys[i].end(), key) == keys[i].end())
                keys[i].push_back(key);
        }
    }
    data_t* data = ref_make_data(&test_mem, n, 2, coords.data(), keys);
    char buf[64];
    for (int i = 0; i < n; i++) {
        obj_t* o = &data->obj_v[i];
        /* Replaces the id before the lines are written, so the files and the data in memory agree:
           1000, 1003, 1006 and so on. */
        o->id = 1000 + 3 * i;
        /* Nine significant digits are enough to read back exactly the same float. */
        snprintf(buf, sizeof(buf), "%d,%.9g,%.9g\n", o->id, (double)coords[2 * i], (double)coords[2 * i + 1]);
        *loc += buf;
        *doc += std::to_string(o->id);
        for (double k : keys[i])
            *doc += "," + std::to_string((int)k);
        *doc += "\n";
    }
    return data;
}


#endif
