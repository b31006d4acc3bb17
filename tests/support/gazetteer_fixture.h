/* A small gazetteer-shaped dataset in memory: places in six clusters
 * (degrees, or the unit square), each with a country keyword shared by its
 * cluster, a region keyword, a class and one to three name words of a
 * heavy-tailed frequency; keyword ids are numbered in order of first
 * appearance and about one place in seven repeats the previous location.
 * Deterministic for a seed; release with release_data. */
#ifndef GAZETTEER_FIXTURE_H
#define GAZETTEER_FIXTURE_H

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "test_tree.h"

inline data_t* gazetteer_data(int n, bool unit, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u01(0, 1);
    std::normal_distribution<double> gauss(0, 1);
    std::map<std::string, double> ids;
    auto id_of = [&ids](const std::string& word) {
        std::map<std::string, double>::iterator it = ids.find(word);
        if (it != ids.end())
            return it->second;
        double id = (double)ids.size();
        ids[word] = id;
        return id;
    };
    double centre[6][2];
    for (double* c : centre) {
        c[0] = -170 + 340 * u01(rng);
        c[1] = -60 + 130 * u01(rng);
    }
    std::vector<float> coords;
    std::vector<std::vector<double>> keys(n);
    for (int i = 0; i < n; i++) {
        int c = (int)(rng() % 6);
        if (i > 0 && u01(rng) < 0.15) {
            float x = coords[coords.size() - 2], y = coords[coords.size() - 1];
            coords.push_back(x);
            coords.push_back(y);
        } else {
            double x = centre[c][0] + 3 * gauss(rng), y = centre[c][1] + 2 * gauss(rng);
            coords.push_back((float)(unit ? (x + 180) / 360 : x));
            coords.push_back((float)(unit ? (y + 90) / 180 : y));
        }
        keys[i].push_back(id_of("country" + std::to_string(c)));
        keys[i].push_back(id_of("region" + std::to_string(c) + "_" + std::to_string(rng() % 4)));
        keys[i].push_back(id_of("class" + std::to_string(rng() % 6)));
        for (int w = 1 + (int)(rng() % 3); w > 0; w--) /* Pareto, shape 0.8 */
            keys[i].push_back(id_of("name" + std::to_string((int)(1 / pow(1 - u01(rng), 1 / 0.8)))));
    }
    return ref_make_data(&test_mem, n, 2, coords.data(), keys);
}

#endif
