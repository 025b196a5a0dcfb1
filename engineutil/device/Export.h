#pragma once

// Marks a flat export of libqxutil32.so. Everything else in the library is compiled hidden.
#define QX_EXPORT extern "C" __attribute__((visibility("default")))
