/*
 * The error record a failing function fills for its caller: a code saying
 * what kind of failure it is and the message the driver prints for it.  A
 * function that can fail takes a mexo_error_t* last and returns false (or
 * null) after filling it; callers pass the record up untouched, and only
 * the driver prints the message, leaves the outputs as they were and picks
 * the exit status from the code.
 */
#ifndef ERROR_H
#define ERROR_H

/* A path of PATH_MAX (4096) bytes and the words of the longest message. */
static const int ERROR_MESSAGE_MAX = 4352;

typedef enum error_code {
    ERR_NONE = 0,  /* no failure */
    ERR_INPUT,     /* a file, setting or environment variable is missing or out of form */
    ERR_WRITE,     /* an output file could not be created or written */
    ERR_MEMORY,    /* memory ran out */
    ERR_CLOCK,     /* the process's CPU-time clock cannot be read */
    ERR_KEYWORD,   /* a query keyword that no object of the index holds */
    ERR_INTERNAL,  /* a search found its own invariant broken */
    ERR_ARGUMENT,  /* a library call's algorithm, measure, keyword, location or workload outside its rules */
    ERR_STATE,     /* a library call out of turn: no tree yet, a tree already, a closed index */
} error_code_t;

typedef struct mexo_error {
    error_code_t code;                /* ERR_NONE while nothing failed */
    char message[ERROR_MESSAGE_MAX];  /* one line, without its line end; cut to fit */
} mexo_error_t;

/* Fills e with code and the printf-formatted message; returns false, so
 * that a failing function can end with "return error_set(e, ...);". */
bool error_set(mexo_error_t* e, error_code_t code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void error_clear(mexo_error_t* e);
/* The exit status of a run that stops at e: 255 for an unknown query
 * keyword (the status such a run has always had), 1 for every other. */
int error_status(const mexo_error_t* e);

#endif
