/*
 * What every fuzz target shares: a private working directory made once,
 * where the inputs' files are written (the fuzzer itself stays where it
 * was started), standard output silenced (the library prints the run's
 * progress lines), and the outcome of the last input, a text the target
 * sets from the answers or the error it got, which the replay driver
 * compares between two runs of one input: state left behind by an input
 * would show as another outcome.  Every input runs in this process; an
 * error is a normal end, and only a crash, a sanitizer report or a
 * time-out is a finding.
 */
#ifndef FUZZ_ENV_H
#define FUZZ_ENV_H

#include <cstddef>
#include <string>

#include "alg_table.h"
#include "mexo_api.h"

/* Makes the working directory and silences standard output. */
void fuzz_make_workdir();

/* The absolute path of a file of the working directory. */
std::string fuzz_path(const char* name);

/* Writes text to the named file of the working directory. */
void fuzz_write_file(const char* name, const char* text, size_t len);

/* Runs fn(arg) with the working directory as the current one, for readers
 * that take fixed names (config.txt). */
void fuzz_in_workdir(void (*fn)(void*), void* arg);

/* The bytes of a file of tests/fuzz/data. */
std::string fuzz_data_file(const char* name);

/* The (pick % n)-th of the n measures the algorithm accepts. */
int fuzz_accepted_measure(const alg_entry_t* entry, int pick);

/* Draws the workload s on idx and answers every query with algorithm alg
 * under measure; returns what the outcome is made of: each answer's ids
 * and cost (a search stopped at a limit only as stopped, its answer
 * depending on the clock), or the error that ended it. */
std::string fuzz_answer_workload(mexo_index_t* idx, int alg, int measure, const mexo_workload_settings_t* s);

/* The last input's outcome: set by the target, read by the replay driver. */
void fuzz_set_outcome(const std::string& outcome);
const std::string& fuzz_outcome();

#endif
