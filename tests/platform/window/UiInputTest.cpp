// Window input handed to the UI: pointer input through hit testing, keys to the
// selected object, typed text to the input field being edited.

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/window/UiInput.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::window::FeedUiInput;
using engine::window::UiInput;
using engine::window::UiKey;
using Kind = UiInput::Kind;

UiInput Pointer(Kind kind, float x, float y) {
    UiInput input;
    input.kind = kind;
    input.position = {x, y};
    return input;
}
UiInput Key(UiKey key) {
    UiInput input;
    input.kind = Kind::Key;
    input.key = key;
    return input;
}
UiInput Typed(const std::string& text) {
    UiInput input;
    input.kind = Kind::Text;
    input.text = text;
    return input;
}

TEST_F(UiTest, PointerInputClicksAndScrollsWhatIsUnderIt) {
    SceneObject* play = Element("Play", 100.f, 100.f, 200.f, 80.f);
    int clicks = 0;
    play->AddComponent<ui::Button>()->onClick().AddListener([&] { ++clicks; });
    Record(play);
    FeedUiInput(Pointer(Kind::PointerMove, 150.f, 120.f));
    FeedUiInput(Pointer(Kind::PointerPress, 150.f, 120.f));
    FeedUiInput(Pointer(Kind::PointerRelease, 152.f, 121.f));
    EXPECT_EQ(clicks, 1);
    UiInput wheel = Pointer(Kind::Scroll, 150.f, 120.f);
    wheel.scroll = {0.f, -2.f};
    FeedUiInput(wheel);
    EXPECT_EQ(events_.back(), "Scroll Play");
    // Pressed over the button, released elsewhere: no click.
    FeedUiInput(Pointer(Kind::PointerPress, 150.f, 120.f));
    FeedUiInput(Pointer(Kind::PointerRelease, 600.f, 600.f));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, KeysGoToTheSelectedObject) {
    SceneObject* item = Element("Item", 0.f, 0.f, 50.f, 50.f);
    Record(item);
    FeedUiInput(Key(UiKey::Submit));  // nothing selected: nothing happens
    EXPECT_TRUE(events_.empty());
    Events().SetSelectedGameObject(item);
    events_.clear();
    for (UiKey key : {UiKey::Submit, UiKey::Cancel, UiKey::Up})
        FeedUiInput(Key(key));
    EXPECT_EQ(events_, (std::vector<std::string>{"Submit Item", "Cancel Item", "Move Item"}));
}

TEST_F(UiTest, TypedTextAndBackspaceEditTheFocusedField) {
    SceneObject* name = Element("Name", 0.f, 0.f, 200.f, 40.f);
    auto* field = name->AddComponent<ui::InputField>();
    Events().SetSelectedGameObject(name);  // selecting the field starts editing it
    ASSERT_TRUE(field->isFocused());
    FeedUiInput(Typed("h\xC3\xA9"));
    FeedUiInput(Typed("!"));
    EXPECT_EQ(field->text(), "h\xC3\xA9!");
    FeedUiInput(Key(UiKey::Backspace));
    FeedUiInput(Key(UiKey::Backspace));  // the two bytes of one character go together
    EXPECT_EQ(field->text(), "h");
    FeedUiInput(Key(UiKey::Backspace));
    FeedUiInput(Key(UiKey::Backspace));  // nothing left to remove
    EXPECT_EQ(field->text(), "");
    field->EndEdit();
    FeedUiInput(Typed("late"));  // no longer being edited
    EXPECT_EQ(field->text(), "");
}

}  // namespace
}  // namespace uitest
