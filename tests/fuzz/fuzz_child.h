/*
 * Running one fuzz input in a child process.  The readers end the process
 * with status 1 on an input error, which the fuzzer would take for a
 * finding; in a child that is a normal end.  Status 0 or 1 is a normal end;
 * a signal or any other status (a sanitizer report, set to abort) is a
 * finding: the child's standard error is copied out and the fuzzer process
 * aborts, so the fuzzer keeps the input.  The child works in a private
 * directory made once, so the files it reads and writes stay there; the
 * fuzzer itself stays where it was started.
 */
#ifndef FUZZ_CHILD_H
#define FUZZ_CHILD_H

#include <cstddef>
#include <cstdint>
#include <string>

/* Makes the private working directory. */
void fuzz_make_workdir();

/* Writes text to the named file of the working directory (also from the
 * child, which works there). */
void fuzz_write_file(const char* name, const char* text, size_t len);

/* Runs body(data, size) in a child as described above; returns after a
 * normal end. */
void fuzz_run_in_child(void (*body)(const uint8_t*, size_t), const uint8_t* data, size_t size);

#endif
