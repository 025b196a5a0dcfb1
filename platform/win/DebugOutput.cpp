/*
 * Writes the text to standard error without adding a newline; null is ignored.
 */
#include "DebugOutput.h"

#include <cstdio>

void OutputDebugStringA(const char* text) {
    if (text)
        std::fputs(text, stderr);
}
