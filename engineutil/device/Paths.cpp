#include "Paths.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {
namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Whether folder could be listed; match is then its entry whose name equals name ignoring
// case, or name itself when none does.
bool MatchIgnoringCase(const std::string& folder, const std::string& name, std::string& match) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    match = name;
    if (!dir)
        return false;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            match = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return true;
}

std::string::size_type LastSeparator(const std::string& path) {
    auto backslash = path.rfind('\\');
    return backslash != std::string::npos ? backslash : path.rfind('/');
}

} // namespace

std::string ResolvePath(const char* path) {
    if (!path)
        return {};
    std::string wanted = path;
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    if (wanted.empty() || Exists(wanted))
        return wanted;
    // Most misses are a file name in another case inside a folder that exists as named.
    std::string::size_type slash = wanted.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : wanted.substr(0, slash + 1);
    std::string fileName = wanted.substr(folder.size()), match;
    if (!fileName.empty() && fileName != "." && fileName != ".." &&
        MatchIgnoringCase(folder, fileName, match))
        return folder + match;

    std::string resolved = wanted.front() == '/' ? "/" : "";
    std::string::size_type start = wanted.find_first_not_of('/');
    while (start != std::string::npos) {
        std::string::size_type end = wanted.find('/', start);
        std::string name = wanted.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = resolved + name;
        if (!Exists(candidate) && name != "." && name != "..") {
            MatchIgnoringCase(resolved, name, candidate);
            candidate = resolved + candidate;
        }
        resolved = candidate;
        if (end == std::string::npos)
            break;
        resolved += '/';
        start = wanted.find_first_not_of('/', end);
    }
    return resolved;
}

bool FileExists(const char* path) {
    if (!path || path[0] == '\0')
        return false;
    std::string resolved = ResolvePath(path);
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::FILE* file = std::fopen(resolved.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

std::string LowerCaseName(const char* name) {
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string GetFileNamePart(const char* path) {
    if (!path)
        return {};
    std::string whole = path;
    auto separator = LastSeparator(whole);
    return separator == std::string::npos ? whole : whole.substr(separator + 1);
}

std::string GetDirectoryPart(const char* path) {
    if (!path)
        return {};
    std::string whole = path;
    auto separator = LastSeparator(whole);
    return separator == std::string::npos ? std::string() : whole.substr(0, separator + 1);
}

bool FindFile(const char* path, std::string& destination, const char* reference) {
    destination = path ? path : "";
    if (FileExists(path))
        return true;
    std::string bareName = GetFileNamePart(path);
    if (FileExists(bareName.c_str())) {
        destination = bareName;
        return true;
    }
    if (reference) {
        std::string besideReference = GetDirectoryPart(reference) + bareName;
        if (FileExists(besideReference.c_str())) {
            destination = besideReference;
            return true;
        }
    }
    return false;
}

std::string LibraryFilePath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&LibraryFilePath), &info) || !info.dli_fname)
        return {};
    char absolute[PATH_MAX];
    if (::realpath(info.dli_fname, absolute))
        return absolute;
    return info.dli_fname;
}

} // namespace qx
