// Copies of live objects carry their components' state: AddChild, AddChildAndAdjustDepth
// and scripts' Engine.SceneObject.Instantiate give the same copy of a UI row.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "sceneutil/SceneObjectContainer.h"
#include "sceneutil/SceneObjectExt.h"
#include "scriptui/ScriptedTrackLine.h"
#include "tests/sceneutil/SceneUtilFixture.h"

namespace Tessel::testing {
namespace {

using engine::SceneObject;
using engine::Vector2;
namespace ui = engine::ui;

// A list row "row" under "list" on a canvas: laid out, with an icon, a label, a slider,
// a toggle, a flight speed and a container naming its parts (and one outside object).
class CopyTest : public SceneUtilTest {
  protected:
    void SetUp() override {
        SceneUtilTest::SetUp();
        auto* canvas = SceneObject::Create("Canvas")->AddComponent<ui::Canvas>();
        list_ = SceneObject::Create("list", &canvas->node());
        list_->AddComponent<ui::RectTransform>();
        row_ = SceneObject::Create("row", &list_->node());
        auto* rect = row_->AddComponent<ui::RectTransform>();
        rect->SetPivot({0.f, 1.f});
        rect->SetAnchoredPosition({10.f, -20.f});
        rect->SetSizeDelta({300.f, 40.f});
        icon_ = SceneObject::Create("icon", &row_->node());
        auto* image = icon_->AddComponent<ui::Image>();
        image->SetColor({1.f, 0.5f, 0.f, 0.25f});
        image->SetRaycastTarget(false);
        label_ = SceneObject::Create("label", &row_->node());
        auto* text = label_->AddComponent<ui::Text>();
        text->SetText("Gold x 12");
        text->SetFontSize(22);
        auto* slider = SceneObject::Create("slider", &row_->node())->AddComponent<ui::Slider>();
        slider->SetMaxValue(10.f);
        slider->SetValueWithoutNotify(3.f);
        row_->AddComponent<ui::Toggle>()->SetIsOnWithoutNotify(true);
        row_->AddComponent<ScriptedTrackLine>()->speed = 4.f;
        outside_ = SceneObject::Create("outside");
        auto* container = row_->AddComponent<SceneObjectContainer>();
        container->Add("label", label_, false);
        auto authored = std::make_shared<SceneObjectIndex>("icon", nullptr);
        authored->obj = image;
        container->SetObjectArray({authored, container->objectArray()[0],
                                   std::make_shared<SceneObjectIndex>("far", outside_)});
        Lua("row = Engine.SceneObject.Find('Canvas/list/row'); "
            "list = Engine.SceneObject.Find('Canvas/list')");
    }

    SceneObject *list_ = nullptr, *row_ = nullptr, *icon_ = nullptr, *label_ = nullptr;
    SceneObject* outside_ = nullptr;
};

TEST_F(CopyTest, ACopiedRowCarriesItsComponentsState) {
    struct Case {
        const char* name;
        std::function<SceneObject*()> copy;
    };
    const Case cases[] = {
        // At the local position the row stands at: the same anchored position.
        {"AddChild",
         [&] {
             const engine::Vector3 at = row_->node().localPosition();
             return SceneObjectExt::AddChild(list_, row_, at.x, at.y, at.z);
         }},
        {"AddChildAndAdjustDepth",
         [&] { return SceneObjectExt::AddChildAndAdjustDepth(list_, row_); }},
        {"Engine.SceneObject.Instantiate",
         [&] {
             Lua("copy = Engine.SceneObject.Instantiate(row, list.transform)");
             return &list_->node().GetChild(list_->node().childCount() - 1)->sceneObject();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* copy = c.copy();
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, row_);
        auto* rect = copy->GetComponent<ui::RectTransform>();
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->pivot(), (Vector2{0.f, 1.f}));
        EXPECT_EQ(rect->sizeDelta(), (Vector2{300.f, 40.f}));
        EXPECT_EQ(rect->anchoredPosition(), (Vector2{10.f, -20.f}));
        SceneObject* icon = &copy->node().Find("icon")->sceneObject();
        auto* image = icon->GetComponent<ui::Image>();
        EXPECT_EQ(image->color().a, 0.25f);
        EXPECT_FALSE(image->raycastTarget());
        SceneObject* label = &copy->node().Find("label")->sceneObject();
        EXPECT_EQ(label->GetComponent<ui::Text>()->text(), "Gold x 12");
        EXPECT_EQ(label->GetComponent<ui::Text>()->fontSize(), 22);
        auto* slider = copy->node().Find("slider")->sceneObject().GetComponent<ui::Slider>();
        EXPECT_EQ(slider->maxValue(), 10.f);
        EXPECT_EQ(slider->value(), 3.f);
        EXPECT_TRUE(copy->GetComponent<ui::Toggle>()->isOn());
        EXPECT_EQ(copy->GetComponent<ScriptedTrackLine>()->speed, 4.f);

        auto* container = copy->GetComponent<SceneObjectContainer>();
        ASSERT_EQ(container->objectArray().size(), 3u);
        EXPECT_EQ(container->Get("icon"), image) << "an authored reference into the copy";
        EXPECT_EQ(container->objectArray()[1]->sceneObject.get(), label);
        EXPECT_EQ(container->objectArray()[2]->sceneObject.get(), outside_)
            << "a reference outside the tree stays";
        auto* original = row_->GetComponent<SceneObjectContainer>();
        EXPECT_EQ(original->objectArray()[1]->sceneObject.get(), label_) << "source untouched";
        EXPECT_NE(original->objectArray()[1], container->objectArray()[1]) << "own entries";
        engine::Engine::DestroyImmediate(copy);
    }
}

}  // namespace
}  // namespace Tessel::testing
