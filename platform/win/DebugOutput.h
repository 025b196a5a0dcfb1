#pragma once

// The debugger output of Windows; here the process's standard error.
void OutputDebugStringA(const char* text);
