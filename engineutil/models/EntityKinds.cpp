// The model kinds behind entities, one row each. MDL and MD2 models join with their rows;
// until then their files are refused as of unknown format.
#include "Entities.h"
#include "XModels.h"

namespace qx {

const EntityKindOps* KindOps(int32_t kind) {
    static const EntityKindOps* const kKinds[] = {&kXEntityOps};
    for (const EntityKindOps* ops : kKinds)
        if (ops->Kind == kind)
            return ops;
    return nullptr;
}

} // namespace qx
