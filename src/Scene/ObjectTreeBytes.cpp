#include "Scene/ObjectTreeBytes.h"

#include "Core/GameObject.h"
#include "Scene/RenderObject.h"

#include <vector>

namespace {

// A node's description document, boxes, animation and physics records and the allocations that hold them: more
// than a bare node, so that a tree of many small nodes is not counted as nearly free.
constexpr size_t kNodeRecordBytes = 1024;

size_t PartBytes(const IPObject* part)
{
    if (!part)
        return 0;
    if (const auto* mesh = dynamic_cast<const CPRenderObject*>(part))
        return mesh->HeldBytes();
    return static_cast<size_t>(part->ObjectSize());
}

} // namespace

size_t ObjectTreeBytes(const CPGameObject& root)
{
    size_t bytes = 0;
    // A list rather than recursion: a tree a script copied may be deep.
    std::vector<const CPGameObject*> pending{&root};
    while (!pending.empty()) {
        const CPGameObject* node = pending.back();
        pending.pop_back();
        bytes += static_cast<size_t>(node->ObjectSize()) + node->GetName().capacity() + kNodeRecordBytes +
                 PartBytes(node->GetRenderPart().Get());
        for (const auto& child : node->GetChildren())
            if (child)
                pending.push_back(child.Get());
    }
    return bytes;
}
