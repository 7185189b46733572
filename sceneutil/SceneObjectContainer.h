#pragma once
// A component that keeps named references to objects. Entries are authored with the
// prefab or scene (the property "objectArray", see docs/formats.md: each entry names an
// object of the tree by its slash path below the container's object) and can be added
// at run time. Slots may be empty. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Instantiate.h"
#include "platform/engine/Component.h"
#include "sceneutil/ContainerEntries.h"
#include "sceneutil/SceneObjectIndex.h"

namespace Tessel {

class SceneObjectContainer : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.SceneObjectContainer";
    std::string_view TypeName() const override { return kTypeName; }

    using Entries = std::vector<std::shared_ptr<SceneObjectIndex>>;

    // The `obj` of the first non-empty entry named `name`; none when there is none.
    engine::Object* Get(const std::string& name);
    // Stores `go` in the first non-empty entry named `key` (destroying its object at once
    // first when destoryOld), or appends a new entry in a copy one slot longer.
    void Add(const std::string& key, engine::SceneObject* go, bool destoryOld);

    const Entries& objectArray();
    void SetObjectArray(Entries entries);

    // For a copy of the container's tree: entries not resolved yet are taken as authored
    // (their paths fit the copy), resolved ones as entries of their own whose references
    // point into the copy where they pointed into the source tree.
    void CopyEntriesFrom(const SceneObjectContainer& source, const engine::CopyMap& map);

    // Entries to resolve against the tree when the container first wakes or is used.
    void SetAuthoredEntries(std::vector<ContainerEntry> entries) {
        authored_ = std::move(entries);
        resolved_ = false;
    }

  protected:
    void Awake() override { Resolve(); }

  private:
    void Resolve();
    engine::SceneObject* ObjectAt(const std::string& path);

    Entries objectArray_;
    std::vector<ContainerEntry> authored_;
    bool resolved_ = true;
};

}  // namespace Tessel
