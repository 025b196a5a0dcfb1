#pragma once

// OLE Automation strings as the engine core receives them: UTF-16 text with its byte length
// in the four bytes before the first character, and a terminating zero.
#include <cstdint>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

extern "C" {
// A copy of the zero-terminated text; null for null.
BSTR SysAllocString(const OLECHAR* text);
// length characters of text (zeros when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
}

// The 8-bit text of the Windows ANSI code page (1252) as a new BSTR; null for null.
BSTR sysAllocStringFromAnsi(const char* text);
