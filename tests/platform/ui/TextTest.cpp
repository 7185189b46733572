/*
 * Checks that a text component can be added by its type name and keeps its string unchanged.
 */
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace {

TEST(Text, IsAddedByItsTypeNameAndHoldsItsText) {
    // Registration comes first, because the lookup by name below depends on it.
    engine::ui::RegisterUiComponents();
    auto* object = engine::SceneObject::Create("label");
    auto* added = object->AddComponent(engine::ui::Text::kTypeName);
    auto* text = object->GetComponent<engine::ui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(added, text);
    text->SetText("output:>>>>>>>boom");
    EXPECT_EQ(text->text(), "output:>>>>>>>boom");
    engine::Engine::Get().Reset();
}

}  // namespace
