// Each control's change event (from input and from its setter) and its silent setter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects what a control's change event reports.
template <class V>
struct Changes {
    template <class Event>
    explicit Changes(Event& event) {
        event.AddListener([this](V value) { seen.push_back(value); });
    }
    std::vector<V> seen;
};

TEST_F(UiTest, SliderFollowsThePointerAndTellsEachChange) {
    SceneObject* object = Element("slider", 100.f, 100.f, 200.f, 20.f);
    auto* slider = object->AddComponent<ui::Slider>();
    slider->SetMaxValue(10.f);
    Changes<float> changes(slider->onValueChanged());

    Events().PointerDown(object);  // at the centre
    Events().PointerUp(object);
    Events().Drag(object, {110.f, 110.f}, {250.f, 110.f}, 2);  // 5%, 40%, 75%
    slider->SetValue(2.f);
    slider->SetValue(2.f);            // unchanged: nothing
    slider->SetValue(42.f);           // clamped
    Events().Move(object, 1.f, 0.f);  // a tenth of the range up: already at the top
    slider->SetValueWithoutNotify(3.f);
    EXPECT_THAT(changes.seen, ElementsAre(5.f, 0.5f, 4.f, 7.5f, 2.f, 10.f));
    EXPECT_FLOAT_EQ(slider->value(), 3.f);

    slider->SetWholeNumbers(true);
    slider->SetNormalizedValue(0.26f);
    EXPECT_FLOAT_EQ(slider->value(), 3.f);  // 2.6 rounds to 3: no change
    EXPECT_EQ(changes.seen.size(), 6u);
}

TEST_F(UiTest, ScrollbarKeepsItsValueInStepsAndFollowsDrags) {
    SceneObject* object = Element("bar", 0.f, 0.f, 100.f, 10.f);
    auto* bar = object->AddComponent<ui::Scrollbar>();
    bar->SetSize(0.f);
    Changes<float> changes(bar->onValueChanged());
    Events().Drag(object, {10.f, 5.f}, {90.f, 5.f}, 1);
    bar->SetNumberOfSteps(5);  // 0.9 snaps to 1
    bar->SetValue(0.3f);       // to 0.25
    bar->SetValueWithoutNotify(0.5f);
    EXPECT_THAT(changes.seen, ElementsAre(0.1f, 0.9f, 1.f, 0.25f));
    EXPECT_FLOAT_EQ(bar->value(), 0.5f);
}

TEST_F(UiTest, ScrollRectMovesItsContentWithinTheViewport) {
    SceneObject* view = Element("view", 0.f, 0.f, 100.f, 100.f);
    SceneObject* content = Element("content", 0.f, -300.f, 100.f, 400.f, view);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->SetContent(content->GetComponent<ui::RectTransform>());
    scroll->SetHorizontal(false);
    Changes<Vector2> changes(scroll->onValueChanged());
    EXPECT_EQ(scroll->normalizedPosition(), (Vector2{0.f, 1.f}));  // top shown

    // The drag begins at the first step; the two steps after move the content up by 300,
    // more than it can go.
    Events().Drag(content, {50.f, 50.f}, {50.f, 500.f}, 3);
    EXPECT_EQ(scroll->normalizedPosition(), (Vector2{0.f, 0.f}));
    EXPECT_FLOAT_EQ(content->GetComponent<ui::RectTransform>()->canvasRect().y, 0.f);
    scroll->SetNormalizedPosition({0.f, 0.5f});
    EXPECT_FLOAT_EQ(content->GetComponent<ui::RectTransform>()->canvasRect().y, -150.f);
    Events().Scroll(content, 0.f, 30.f);  // scrolling up shows what is above
    scroll->SetNormalizedPositionWithoutNotify({0.f, 1.f});
    ASSERT_EQ(changes.seen.size(), 4u);
    EXPECT_FLOAT_EQ(changes.seen[0].y, 0.5f);
    EXPECT_FLOAT_EQ(changes.seen[1].y, 0.f);
    EXPECT_FLOAT_EQ(changes.seen[2].y, 0.5f);
    EXPECT_FLOAT_EQ(changes.seen[3].y, 0.6f);
    EXPECT_EQ(scroll->normalizedPosition(), (Vector2{0.f, 1.f}));
}

TEST_F(UiTest, TogglesInAGroupKeepOneOn) {
    auto* group = canvas_->sceneObject().AddComponent<ui::ToggleGroup>();
    SceneObject* a = Element("a", 0.f, 0.f, 50.f, 50.f);
    SceneObject* b = Element("b", 100.f, 0.f, 50.f, 50.f);
    auto* ta = a->AddComponent<ui::Toggle>();
    auto* tb = b->AddComponent<ui::Toggle>();
    ta->SetGroup(group);
    tb->SetGroup(group);
    Changes<bool> changesA(ta->onValueChanged());
    Changes<bool> changesB(tb->onValueChanged());

    Events().Click(a);  // on
    Events().Click(b);  // on, a goes off
    Events().Click(b);  // the group's only one on: stays on
    EXPECT_THAT(changesA.seen, ElementsAre(true, false));
    EXPECT_THAT(changesB.seen, ElementsAre(true));
    EXPECT_TRUE(tb->isOn());

    group->SetAllowSwitchOff(true);
    Events().Submit(b);
    ta->SetIsOnWithoutNotify(true);
    EXPECT_THAT(changesB.seen, ElementsAre(true, false));
    EXPECT_EQ(changesA.seen.size(), 2u);
    EXPECT_TRUE(ta->isOn());
}

// Listeners that switch toggles of their group while a switch is in progress: the
// switch refuses to start another (with a warning), so the click ends with the clicked
// toggle on and the other off.
TEST_F(UiTest, ListenersSwitchingTheirGroupAgainCannotLoop) {
    struct Case {
        const char* name;
        // Adds the listener of `self` (its group's other toggle is `other`).
        std::function<void(ui::Toggle& self, ui::Toggle& other)> listen;
    };
    const Case cases[] = {
        {"each switches itself back on when switched off",
         [](ui::Toggle& self, ui::Toggle&) {
             self.onValueChanged().AddListener([&self](bool on) {
                 if (!on)
                     self.SetIsOn(true);
             });
         }},
        {"each switches the other on when switched on",
         [](ui::Toggle& self, ui::Toggle& other) {
             self.onValueChanged().AddListener([&other](bool on) {
                 if (on)
                     other.SetIsOn(true);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* group = SceneObject::Create("group")->AddComponent<ui::ToggleGroup>();
        auto* ta = Element("a", 0.f, 0.f, 50.f, 50.f)->AddComponent<ui::Toggle>();
        auto* tb = Element("b", 100.f, 0.f, 50.f, 50.f)->AddComponent<ui::Toggle>();
        ta->SetGroup(group);
        tb->SetGroup(group);
        ta->SetIsOn(true);
        Changes<bool> changesA(ta->onValueChanged());
        Changes<bool> changesB(tb->onValueChanged());
        c.listen(*ta, *tb);
        c.listen(*tb, *ta);
        const std::size_t warningsBefore = LinesOf(engine::LogSeverity::Warning).size();

        Events().Click(&tb->sceneObject());
        EXPECT_TRUE(tb->isOn());
        EXPECT_FALSE(ta->isOn());
        EXPECT_THAT(changesA.seen, ElementsAre(false));
        EXPECT_THAT(changesB.seen, ElementsAre(true));
        EXPECT_EQ(LinesOf(engine::LogSeverity::Warning).size(), warningsBefore + 1)
            << "the one refused switch";
        Tick();
    }
}

TEST_F(UiTest, DropdownKeepsItsIndexInsideItsOptions) {
    SceneObject* object = Element("menu", 0.f, 0.f, 100.f, 30.f);
    auto* dropdown = object->AddComponent<ui::Dropdown>();
    auto* caption = Element("label", 0.f, 0.f, 100.f, 30.f, object)->AddComponent<ui::Text>();
    dropdown->SetCaptionText(caption);
    dropdown->SetOptions({"easy", "normal", "hard"});
    Changes<int> changes(dropdown->onValueChanged());

    dropdown->SetValue(2);
    EXPECT_EQ(caption->text(), "hard");
    dropdown->SetValue(7);                     // clamped to 2: no change
    dropdown->SetOptions({"easy", "normal"});  // the index moves inside
    dropdown->SetValueWithoutNotify(0);
    EXPECT_THAT(changes.seen, ElementsAre(2, 1));
    EXPECT_EQ(caption->text(), "easy");

    Events().Click(object);
    EXPECT_TRUE(dropdown->isExpanded());
    Events().Cancel(object);
    EXPECT_FALSE(dropdown->isExpanded());
}

// A template of one item (an image with a label) beside the drop-down: one item per
// option, each below the one before, and a click on one chooses it and closes the list.
TEST_F(UiTest, DropdownListsItsOptionsAndAClickOnAnItemChoosesIt) {
    // Copies carry the components of registered types (the script host registers these).
    ui::RegisterUiComponents();
    ui::RegisterImageComponents();
    SceneObject* object = Element("menu", 100.f, 400.f, 200.f, 30.f);
    auto* dropdown = object->AddComponent<ui::Dropdown>();
    auto* caption =
        Element("caption", 0.f, 0.f, 200.f, 30.f, object, false)->AddComponent<ui::Text>();
    dropdown->SetCaptionText(caption);
    SceneObject* pattern = Element("Template", 0.f, -100.f, 200.f, 100.f, object, false);
    SceneObject* item = Element("Item", 0.f, 70.f, 200.f, 30.f, pattern);
    Element("label", 0.f, 0.f, 200.f, 30.f, item, false)->AddComponent<ui::Text>();
    pattern->SetActive(false);
    dropdown->SetTemplate(pattern->GetComponent<ui::RectTransform>());
    dropdown->SetOptions({"easy", "normal", "hard"});
    Changes<int> changes(dropdown->onValueChanged());

    Events().Click(object);
    ASSERT_NE(dropdown->list(), nullptr);
    const engine::Node& list = dropdown->list()->node();
    ASSERT_EQ(list.childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SceneObject& shown = list.GetChild(i)->sceneObject();
        EXPECT_EQ(shown.GetComponentInChildren<ui::Text>()->text(),
                  dropdown->options()[static_cast<std::size_t>(i)]);
        // Each item 30 units below the one before, from the template's first place (its
        // label, drawn over it, is what is hit).
        SceneObject* hit = ui::HitTest({200.f, 385.f - 30.f * static_cast<float>(i)});
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit->node().IsChildOf(&shown.node())) << hit->name();
    }
    EXPECT_FALSE(pattern->activeSelf());  // the template itself stays hidden

    Events().PointerPress({200.f, 325.f});
    Events().PointerRelease({200.f, 325.f});
    EXPECT_THAT(changes.seen, ElementsAre(2));
    EXPECT_EQ(caption->text(), "hard");
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->list(), nullptr);
    EXPECT_EQ(ui::HitTest({200.f, 325.f}), nullptr);

    Events().Submit(object);
    EXPECT_EQ(dropdown->list()->node().childCount(), 3);
    Events().Cancel(object);
    EXPECT_EQ(dropdown->list(), nullptr);

    dropdown->ClearOptions();
    Events().Click(object);
    ASSERT_NE(dropdown->list(), nullptr);
    EXPECT_EQ(dropdown->list()->node().childCount(), 0);
}

TEST_F(UiTest, InputFieldTellsChangesAndTheEndOfEditing) {
    SceneObject* object = Element("name", 0.f, 0.f, 200.f, 30.f);
    auto* field = object->AddComponent<ui::InputField>();
    field->SetCharacterLimit(4);
    Changes<std::string> changes(field->onValueChanged());
    Changes<std::string> ended(field->onEndEdit());

    field->TypeText("ignored");  // not editing
    Events().Click(object);
    EXPECT_TRUE(field->isFocused());
    field->TypeText("h\xC3\xA9");
    field->TypeText("llo");  // cut at the limit, by characters
    Events().Submit(object);
    field->SetText("abc");
    field->SetTextWithoutNotify("xyz");
    Events().Select(nullptr);
    Events().Select(object);   // selecting starts editing
    Events().Select(nullptr);  // losing the selection ends it
    EXPECT_THAT(changes.seen, ElementsAre("h\xC3\xA9", "h\xC3\xA9ll", "abc"));
    EXPECT_THAT(ended.seen, ElementsAre("h\xC3\xA9ll", "xyz"));
    EXPECT_FALSE(field->isFocused());
}

TEST_F(UiTest, ButtonClicksOnlyWhileInteractable) {
    SceneObject* object = Element("ok", 0.f, 0.f, 50.f, 50.f);
    auto* button = object->AddComponent<ui::Button>();
    int clicks = 0;
    button->onClick().AddListener([&] { ++clicks; });
    Events().Click(object);
    Events().Submit(object);
    button->SetInteractable(false);
    Events().Click(object);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, ChangeListenersAddedOrRemovedDuringAChange) {
    ui::ChangeEvent<int> event;
    std::vector<std::string> calls;
    engine::Callback<void(int)> second = [&](int) { calls.push_back("second"); };
    event.AddListener([&](int) {
        calls.push_back("first");
        event.RemoveListener(second);
        event.AddListener([&](int) { calls.push_back("added"); });
    });
    event.AddListener(second);
    event.Invoke(1);
    EXPECT_THAT(calls, ElementsAre("first", "added"));
}

}  // namespace
}  // namespace uitest
