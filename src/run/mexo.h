/*
 * The run driver: one whole experiment from config.txt to stat.txt.
 */
#ifndef MEXO_H
#define MEXO_H

void mexo();

#endif
