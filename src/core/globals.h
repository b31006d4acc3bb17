/*
 * The run-wide statistics record (declared with its counters in
 * data_struct.h), defined in globals.cpp so that every layer links without
 * the driver.
 */
#ifndef GLOBALS_H
#define GLOBALS_H

#include "data_struct.h"

#endif
