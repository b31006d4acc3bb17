/*
 * The run's one way to end at an error: the message on standard error, any
 * pending file replacement abandoned (the old file stays as it was) and the
 * exit status the error's code stands for.
 */
#ifndef RUN_STOP_H
#define RUN_STOP_H

#include "error.h"

[[noreturn]] void stop_run(const mexo_error_t* e);

#endif
