/*
 * An error's message against an extended regular expression, as the
 * tests write the messages' patterns.
 */
#ifndef ERROR_MATCH_H
#define ERROR_MATCH_H

#include <regex.h>

#include <string>

inline bool matches(const std::string& text, const std::string& pattern)
{
    regex_t re;
    if (regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    bool found = regexec(&re, text.c_str(), 0, NULL, 0) == 0;
    regfree(&re);
    return found;
}

#endif
