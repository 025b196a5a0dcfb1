// The model kinds behind entities, one row each.
#include "Entities.h"
#include "MD2Models.h"
#include "MDLModels.h"
#include "XModels.h"

namespace qx {

const EntityKindOps* KindOps(int32_t kind) {
    static const EntityKindOps* const kKinds[] = {&kMDLEntityOps, &kMD2EntityOps, &kXEntityOps};
    for (const EntityKindOps* ops : kKinds)
        if (ops->Kind == kind)
            return ops;
    return nullptr;
}

} // namespace qx
