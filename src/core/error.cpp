/*
 * Filling and reading the error record.  A message longer than the record
 * is cut at ERROR_MESSAGE_MAX - 1 bytes and stays NUL-terminated.
 */
#include <cstdarg>
#include <cstdio>

#include "error.h"

bool error_set(mexo_error_t* e, error_code_t code, const char* fmt, ...)
{
    e->code = code;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(e->message, sizeof e->message, fmt, ap);
    va_end(ap);
    if (n < 0)
        e->message[0] = '\0';
    return false;
}

void error_clear(mexo_error_t* e)
{
    e->code = ERR_NONE;
    e->message[0] = '\0';
}

int error_status(const mexo_error_t* e) { return e->code == ERR_KEYWORD ? 255 : e->code == ERR_NONE ? 0 : 1; }
