#pragma once
// The script-driven component under a type of its own; it adds nothing.

#include "bridge/ScriptedComponent.h"

class ScriptedSeekerComponent final : public ScriptedComponent {
  public:
    static constexpr const char* kTypeName = "ScriptedSeekerComponent";
    std::string_view TypeName() const override;
};
