// What a load tells the log: why a file is refused, and the problems it met, each kind told
// once at the end of the load.
#include "XModelLoading.h"

#include "device/QxDevice.h"

#include <cstring>

namespace qx::xload {

void logUnreadable(const char* path, const char* why) {
    AddLog("X FILE MANAGER : %s cannot be read: %s", path, why);
}

void logRefusal(const char* path, const char* why) {
    // Building more than the file may is told as the reader tells it, whoever finds it.
    if (std::strcmp(why, xfile::kBuildsBeyondItsSize) == 0)
        logUnreadable(path, why);
    else
        AddLog("X FILE MANAGER : %s refused: %s", path, why);
}

void logSkippedObjects(const char* path, const std::vector<xfile::File::Skipped>& skipped) {
    ProblemTally templates;
    int64_t objects = 0;
    for (const xfile::File::Skipped& s : skipped) {
        objects += s.Count;
        templates.Note(s.TemplateName.c_str());
    }
    if (templates.Count() > 0)
        AddLog("X FILE MANAGER : %s : %lld object(s) of %d unknown template(s) left out: %s", path,
               static_cast<long long>(objects), templates.Count(), templates.Names());
}

void logProblems(const char* path, const LoadContext& c) {
    if (int32_t n = c.TexturePathsTooLong.Count())
        AddLog("X FILE MANAGER : %s : %d texture path(s) too long, skipping: %s", path, n,
               c.TexturePathsTooLong.Names());
    c.TexturesNotFound.Tell("X FILE MANAGER : Texture not found %s at all. Skipping texture "
                            "loading",
                            c.TexturesNotFound.First());
    c.MeshesNotCloned.Tell("SKINNED X FILE MANAGER : Couldn't clone the mesh ! hr : %d",
                           c.MeshesNotCloned.FirstCode());
    c.NormalsNotComputed.Tell("SKINNED X FILE MANAGER : Couldn't compute normals of the mesh ! "
                              "hr : %d",
                              c.NormalsNotComputed.FirstCode());
    c.MeshesInSoftware.Tell("X FILE MANAGER : Can't use this skinned mesh in hardware mode. The "
                            "hardware doesn't support more than 2 bones/vertex. Switching to "
                            "software.");
    if (int32_t n = c.MeshesLeftOut.Count())
        AddLog("X FILE MANAGER : %s : %d mesh(es) left out: no drawable mesh could be made: %s",
               path, n, c.MeshesLeftOut.Names());
}

} // namespace qx::xload
