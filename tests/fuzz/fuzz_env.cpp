/*
 * The shared environment of the fuzz targets.  The working directory is
 * removed at the fuzzer's exit.  Sanitizer reports abort, so that the
 * fuzzer (or the replay driver) stops on them as on a crash; leaks are
 * reported too, as each input's memory must be given back.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_env.h"

extern "C" {
// The sanitizer runtime looks this function up by name, hence the C linkage. A request above 1024
// MB returns null instead of ending the run, so the caller's own out-of-memory handling gets
// exercised.
const char* __asan_default_options()
{
    return "abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=1024";
}
const char* __ubsan_default_options() { return "abort_on_error=1:halt_on_error=1:print_stacktrace=1"; }
}

/* In memory where the system has a tmpfs there: a file rewritten for every
 * input costs no write-back on a disk's file system. */
static char workdir[] = "/dev/shm/mexo_fuzz_XXXXXX";
static char workdir_on_disk[] = "/tmp/mexo_fuzz_XXXXXX";
// Points at whichever template mkdtemp filled in; paths are built from this, not from either
// array.
static char* work = workdir;
static std::string outcome; /* of the last input */

// Handles a flat directory only: unlink does not remove a subdirectory, and rmdir would then fail
// silently.
static void remove_workdir()
{
    DIR* dir = opendir(work);
    for (dirent* e = dir != NULL ? readdir(dir) : NULL; e != NULL; e = readdir(dir))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            unlink((std::string(work) + "/" + e->d_name).c_str());
    if (dir != NULL)
        closedir(dir);
    rmdir(work);
}

// Call once, before any other function here that uses the directory: mkdtemp overwrites the X's in
// place, so a template serves a single time.
void fuzz_make_workdir()
{
    if (mkdtemp(workdir) == NULL) {
        work = workdir_on_disk;
        if (mkdtemp(work) == NULL) {
            perror("fuzz working directory");
            abort();
        }
    }
    atexit(remove_workdir);
    // Text still buffered must reach the real standard output before descriptor 1 is redirected.
    fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0) {
        perror("/dev/null");
        abort();
    }
    close(null_fd);
}

std::string fuzz_path(const char* name) { return std::string(work) + "/" + name; }

void fuzz_write_file(const char* name, const char* text, size_t len)
{
    std::string path = fuzz_path(name);
    FILE* fp = fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may fail to be written only then. A len of 0
    // passes and leaves an empty file.
    if (fp == NULL || fwrite(text, 1, len, fp) != len || fclose(fp) != 0) {
        perror(path.c_str());
        abort();
    }
}

void fuzz_in_workdir(void (*fn)(void*), void* arg)
{
    // The way back is held as a descriptor, so no path has to be looked up again. fn must return
    // normally, or the process stays in the working directory.
    int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0 || chdir(work) != 0) {
        perror("fuzz working directory");
        abort();
    }
    fn(arg);
    if (fchdir(here) != 0) {
        perror("fuzz: back to the starting directory");
        abort();
    }
    close(here);
}

std::string fuzz_data_file(const char* name)
{
    std::string path = std::string(FUZZ_DATA_DIR) + "/" + name;
    FILE* fp = fopen(path.c_str(), "rb");
    if (fp == NULL) {
        perror(path.c_str());
        abort();
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), fp)) > 0;)
        text.append(buf, n);
    fclose(fp);
    return text;
}

// The entry must accept at least one measure from 1 to 8, as n is a divisor. If it accepts 2, 5
// and 7, pick 4 gives k = 1: measure 2 uses that up and 5 is returned.
int fuzz_accepted_measure(const alg_entry_t* entry, int pick)
{
    int n = 0;
    for (int m = 1; m <= 8; m++)
        n += measure_in(entry->accepts, m);
    for (int m = 1, k = pick % n; m <= 8; m++)
        if (measure_in(entry->accepts, m) && k-- == 0)
            return m;
    return 1;
}

std::string fuzz_answer_workload(mexo_index_t* idx, int alg, int measure, const mexo_workload_settings_t* s)
{
    mexo_error_t err;
    mexo_workload_t* w = mexo_workload_draw(idx, s, &err);
    if (w == NULL)
        return err.message;
    std::string out;
    for (int i = 0; i < mexo_workload_size(w); i++) {
        mexo_answer_t a;
        // An error ends the loop but keeps the text of earlier answers; the workload is still
        // released below.
        if (!mexo_workload_answer(idx, alg, measure, w, i, &a, &err)) {
            out += err.message;
            break;
        }
        if (a.stop != MEXO_STOP_NONE) {
            out += "stopped\n";
        } else {
            for (int id : a.ids)
                out += std::to_string(id) + " ";
            char cost[32];
            // 17 significant digits tell any two different doubles apart, so even a last-bit
            // difference between runs shows.
            snprintf(cost, sizeof cost, "%.17g\n", a.cost);
            out += cost;
        }
        mexo_answer_release(&a);
    }
    mexo_workload_release(w);
    return out;
}

void fuzz_set_outcome(const std::string& s) { outcome = s; }

// The reference is to the shared string, so the next fuzz_set_outcome changes what it shows; copy
// it to keep it.
const std::string& fuzz_outcome() { return outcome; }
