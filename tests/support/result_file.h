/* Reading the program's text output in end-to-end tests: its lines, how
 * often a piece of text occurs, and the query blocks of result.txt, parsed
 * strictly so that any line out of place fails the calling test. */
#ifndef RESULT_FILE_H
#define RESULT_FILE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l))
        lines.push_back(l);
    return lines;
}

/* Occurrences of what in text, overlapping ones included. */
inline int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

/* One block of result.txt. */
struct result_block {
    std::vector<double> keys;         /* the query's keywords, as printed */
    float loc[2];                     /* the query location, as printed */
    std::vector<std::string> objects; /* object lines, in order */
    std::string cost;                 /* the printed cost, as text */
    std::string time;                 /* the printed time, as text */
};

/* The blocks of result.txt, up to the first one out of form (which fails
 * the test). */
inline std::vector<result_block> parse_result(const std::string& text)
{
    std::vector<std::string> L = lines_of(text);
    std::vector<result_block> blocks;
    size_t i = 0;
    while (i < L.size()) {
        result_block b;
        EXPECT_EQ(L[i++], "Query #" + std::to_string(blocks.size() + 1) + ":");
        std::string kw = L[i++];
        EXPECT_EQ(kw.rfind("Keywords: ", 0), 0u) << kw;
        std::stringstream ks(kw.substr(10));
        double k;
        while (ks >> k)
            b.keys.push_back(k);
        std::string lc = L[i++];
        EXPECT_EQ(lc.rfind("Locations: ", 0), 0u) << lc;
        EXPECT_EQ(sscanf(lc.c_str(), "Locations: %f %f", &b.loc[0], &b.loc[1]), 2) << lc;
        EXPECT_EQ(L[i++], "");
        int n = atoi(L[i++].c_str());
        for (int j = 0; j < n; j++)
            b.objects.push_back(L[i++]);
        EXPECT_EQ(L[i++], "");
        EXPECT_EQ(L[i].rfind("Cost: ", 0), 0u) << L[i];
        b.cost = L[i++].substr(6);
        EXPECT_EQ(L[i].rfind("Time: ", 0), 0u) << L[i];
        b.time = L[i++].substr(6);
        EXPECT_EQ(L[i++], "");
        if (testing::Test::HasFailure())
            break;
        blocks.push_back(b);
    }
    return blocks;
}

#endif
