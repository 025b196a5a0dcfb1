#pragma once

#include <string>

namespace qx {

// Callers name files the Windows way ("objekte\map1\a.bmp"). ResolvePath turns "\" into "/"
// and, where a path component does not exist with that exact case, takes the first entry of
// that folder whose name matches ignoring case. Components that match nothing stay as given.
std::string ResolvePath(const char* path);

// 1 when the path names a file that can be opened for binary reading, else 0.
bool FileExists(const char* path);

// The part after the last "\" (else after the last "/"); the whole path when it has neither.
std::string GetFileNamePart(const char* path);

// The path up to and including its last "\" (else its last "/"); empty when it has neither.
std::string GetDirectoryPart(const char* path);

// Finds a file a loader was asked for: the path itself, then its bare name in the working
// folder, then its bare name beside the reference file. Returns false when none exists;
// destination then holds the path as asked.
bool FindFile(const char* path, std::string& destination, const char* reference);

// The name in lower case, as strcasecmp compares names: the key of indexes that find names
// whatever their case.
std::string LowerCaseName(const char* name);

// The full path of the library file itself.
std::string LibraryFilePath();

} // namespace qx
