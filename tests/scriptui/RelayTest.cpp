// The UI event relays as scripts use them, and the event trigger.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/EventSystem.h"
#include "scriptui/LuaControlEvents.h"
#include "scriptui/LuaPointerEventTrigger.h"
#include "scriptui/TesselEventTrigger.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

// `log` collects what handlers note; `Note(text)` makes a handler that notes text.
constexpr const char* kNotes = R"(
    log = {}
    function Note(text) return function(...) log[#log + 1] = text end end
    function Log() return table.concat(log, ",") end
    U = TesselEventTrggerUtil
)";

TEST_F(ScriptUiTest, APairIsRegisteredOncePerNameAndOneRelayServesItsNames) {
    Lua(kNotes);
    Lua(R"(
        f = Note("f")
        owner = {}
        U.AddListener(button, "onClick", f, nil)
        U.AddListener(button, "onClick", f, nil)
        U.AddListener(button, "onClick", f, owner)   -- another table: a second one
        U.AddListener(button, "onDown", Note("down"), nil)
        U.AddListener(button, "onclick", Note("lower"), nil)  -- names are exact
        ES.Click(button)
    )");
    EXPECT_EQ(Eval<std::string>("Log()"), "down,f,f");
    EXPECT_EQ(button_->GetComponents<LuaPointerEventTrigger>().size(), 1u);
    EXPECT_EQ(button_->GetComponent<LuaDragEventTrigger>(), nullptr);
}

TEST_F(ScriptUiTest, HandlersGetTheirTableTheObjectAndTheEventData) {
    Lua(R"(
        owner = { name = "owner" }
        function owner.OnClick(self, go, data)
            seen = self.name .. " " .. go.name .. " " .. data.position.x .. " " .. data.clickCount
        end
        TesselEventTrggerUtil.AddListener(button:GetComponent(Engine.UI.Image), "onClick",
                                          owner.OnClick, owner)
        ES.Click(button)
    )");
    EXPECT_EQ(G<std::string>("seen"), "owner button 640 1");
}

TEST_F(ScriptUiTest, AControlNameNeedsTheControl) {
    Lua(kNotes);
    Lua(R"(U.AddListener(button, "Slider_onValueChanged", Note("slid"), nil))");
    EXPECT_EQ(button_->GetComponent<LuaEventComponent>(), nullptr);
    Lua(R"(
        slider = button:AddComponent(Engine.UI.Slider)
        U.AddListener(button, "Slider_onValueChanged", function(go, v) log[#log+1] = v end, nil)
        slider.value = 0.25   -- the relay has not started yet: not relayed
    )");
    Frame();
    Lua("slider.value = 0.5; slider:SetValueWithoutNotify(0.75)");
    EXPECT_EQ(Eval<std::string>("Log()"), "0.5");
}

TEST_F(ScriptUiTest, RemovalDuringADispatchAndAdditionsJoinIt) {
    Lua(kNotes);
    Lua(R"(
        late = Note("late")
        U.AddListener(button, "onClick", function()
            log[#log+1] = "first"
            U.RemoveListener(button, "onClick", late, nil)
            U.AddListener(button, "onClick", Note("added"), nil)
        end, nil)
        U.AddListener(button, "onClick", late, nil)
        ES.Click(button)
    )");
    EXPECT_EQ(Eval<std::string>("Log()"), "first,added");
    // The next dispatch: the removed one is gone; "added" is one registration more.
    Lua("log = {}; ES.Click(button)");
    EXPECT_EQ(Eval<std::string>("Log()"), "first,added,added");
}

TEST_F(ScriptUiTest, RemovingAndAddingAPairBeforeTheNextEventCallsItOnce) {
    Lua(kNotes);
    Lua(R"(
        f = Note("f")
        U.AddListener(button, "onClick", f, nil)
        U.RemoveListener(button, "onClick", f, nil)
        U.AddListener(button, "onClick", f, nil)
        U.RemoveListener(button, "onClick", Note("never added"), nil)
        ES.Click(button)
    )");
    EXPECT_EQ(Eval<std::string>("Log()"), "f");
}

TEST_F(ScriptUiTest, AScriptErrorIsLoggedAndTheDispatchGoesOn) {
    Lua(kNotes);
    Lua(R"(
        U.AddListener(button, "onClick", function() error("boom") end, nil)
        U.AddListener(button, "onClick", Note("after"), nil)
        ES.Click(button)
    )");
    EXPECT_EQ(Eval<std::string>("Log()"), "after");
    EXPECT_THAT(::testing::PrintToString(log_.At(engine::LogSeverity::Exception)),
                HasSubstr("boom"));
}

TEST_F(ScriptUiTest, ARelayDestroyedMidDispatchEndsIt) {
    Lua(kNotes);
    Lua(R"(
        U.AddListener(button, "onClick", function()
            log[#log+1] = "first"
            Engine.SceneObject.DestroyImmediate(button)  -- and with it the relay
        end, nil)
        U.AddListener(button, "onClick", Note("second"), nil)
    )");
    engine::ui::EventSystem::current().Click(button_);
    EXPECT_EQ(Eval<std::string>("Log()"), "first");
}

TEST_F(ScriptUiTest, ToggleSwitchedOffPassesTheObjectAndFalse) {
    Lua(R"(
        toggle = button:AddComponent("UI.Toggle")
        toggle.isOn = true
        TesselEventTrggerUtil.AddListener(button, "Toggle_onValueChanged", function(go, on)
            seen = go.name .. " " .. tostring(on)
        end, nil)
    )");
    Frame();
    Lua("ES.Click(button)");
    EXPECT_EQ(G<std::string>("seen"), "button false");
}

// Relayed listeners of two toggles in one group that switch their own toggle back on:
// the click ends, the clicked toggle on.
TEST_F(ScriptUiTest, RelayedTogglesSwitchingThemselvesBackOnEndTheClick) {
    Lua(R"(
        local group = Engine.SceneObject.New('group'):AddComponent(Engine.UI.ToggleGroup)
        toggles = {}
        for _, name in ipairs({'a', 'b'}) do
            local go = Engine.SceneObject.New(name)
            go.transform:SetParent(button.transform)
            go:AddComponent(Engine.UI.RectTransform)
            go:AddComponent(Engine.UI.Image)
            local toggle = go:AddComponent("UI.Toggle")
            toggle.group = group
            toggles[name] = toggle
            TesselEventTrggerUtil.AddListener(go, "Toggle_onValueChanged", function(_, on)
                if not on then toggle.isOn = true end
            end, nil)
        end
        toggles.a.isOn = true
    )");
    Frame();
    Lua("ES.Click(toggles.b.sceneObject)");
    EXPECT_TRUE(Eval<bool>("toggles.b.isOn and not toggles.a.isOn"));
}

TEST_F(ScriptUiTest, EachControlRelaysItsValue) {
    Lua(R"(
        seen = {}
        function Watch(kind, name)
            local go = Engine.SceneObject.New(kind)
            local control = go:AddComponent("UI." .. kind)
            TesselEventTrggerUtil.AddListener(go, name, function(_, v)
                seen[#seen+1] = kind .. "=" .. (type(v) == "table" and v.y or tostring(v))
            end, nil)
            return control
        end
        scrollbar = Watch("Scrollbar", "Scrollbar_onValueChanged")
        dropdown = Watch("Dropdown", "Dropdown_onValueChanged")
        field = Watch("InputField", "InputField_onValueChanged")
        TesselEventTrggerUtil.AddListener(field.sceneObject, "InputField_onEndEdit",
            function(_, text) seen[#seen+1] = "end=" .. text end, nil)
        scroll = Watch("ScrollRect", "ScrollRect_onValueChanged")
        local content = Engine.SceneObject.New("content")
        content.transform:SetParent(scroll.transform)
        local rect = content:AddComponent(Engine.UI.RectTransform)
        rect.sizeDelta = Vector2.New(100, 300)
        scroll.sceneObject:AddComponent(Engine.UI.RectTransform)
        scroll.content = rect
    )");
    Frame();
    Lua(R"(
        scrollbar.value = 0.5
        dropdown.options = {"a", "b"}
        dropdown.value = 1
        field.text = "hi"
        field:EndEdit()
        scroll.normalizedPosition = Vector2.New(0, 0.25)
        result = table.concat(seen, " ")
    )");
    EXPECT_EQ(G<std::string>("result"),
              "Scrollbar=0.5 Dropdown=1 InputField=hi end=hi ScrollRect=0.25");
}

// A translucent glow drawn over the button: it takes the click only while it is a
// raycast target.
TEST_F(ScriptUiTest, AGlowOverAButtonTakesItsClickOnlyAsARaycastTarget) {
    struct Case {
        const char* graphic;
        bool raycastTarget;
        const char* clicked;
    };
    const Case cases[] = {
        {"Image", false, "button"},
        {"RawImage", false, "button"},
        {"Image", true, "glow"},
        {"RawImage", true, "glow"},
    };
    Lua("function Clicked(target) clicked[#clicked + 1] = target.name end");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.graphic) + (c.raycastTarget ? " catching" : " see-through"));
        Lua(std::string(R"(
            clicked = {}
            glow = Engine.SceneObject.New('glow')
            glow.transform:SetParent(button.transform)
            glow:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(240, 120)
            local graphic = glow:AddComponent(Engine.UI.)") +
            c.graphic + R"()
            graphic:SetColor(1, 1, 0.6, 0.3)
            graphic.raycastTarget = )" +
            (c.raycastTarget ? "true" : "false") + R"(
            seen = graphic.raycastTarget
            for _, go in ipairs({button, glow}) do
                TesselEventTrggerUtil.AddListener(go, "onClick", Clicked, nil)
            end
            local at = button:GetComponent(Engine.UI.RectTransform).screenCenter
            ES.PointerPress(at)
            ES.PointerRelease(at)
            result = table.concat(clicked, " ")
        )");
        EXPECT_EQ(G<bool>("seen"), c.raycastTarget);
        EXPECT_EQ(G<std::string>("result"), c.clicked);
        Lua("Engine.SceneObject.DestroyImmediate(glow)");
    }
}

TEST_F(ScriptUiTest, EntriesTakeExactlyFourArguments) {
    Lua("f = function() end");
    const char* shapes[] = {
        "(button, 'onClick', f)",
        "(button, 'onClick', f, nil, 1)",
        "(1, 'onClick', f, nil)",
        "(button, 2, f, nil)",
        "(button, 'onClick', 'f', nil)",
        "(button, 'onClick', f, f)",
        "()",
    };
    for (const char* entry : {"AddListener", "RemoveListener"})
        for (const char* shape : shapes) {
            SCOPED_TRACE(std::string(entry) + shape);
            EXPECT_THAT(
                ErrorOf(std::string("TesselEventTrggerUtil.") + entry + shape),
                HasSubstr(std::string("invalid arguments to method: TesselEventTrggerUtil.") +
                          entry));
        }
    EXPECT_EQ(ErrorOf("TesselEventTrggerUtil.AddListener(button, 'onUp', f, nil)"), "");
}

// Reacts to clicks only; receives every other kind without effect.
class ClickCounter final : public TesselEventTrigger {
  public:
    void OnPointerClick(engine::ui::PointerEventData&) override { ++clicks; }
    int clicks = 0;
};

struct Clicks : engine::Component, engine::ui::IPointerClickHandler, engine::ui::IDragHandler {
    void OnPointerClick(engine::ui::PointerEventData&) override { ++clicks; }
    void OnDrag(engine::ui::PointerEventData&) override { ++drags; }
    int clicks = 0;
    int drags = 0;
};

TEST_F(ScriptUiTest, TheEventTriggerReceivesEveryKindAndDoesNothingWithIt) {
    auto* above = button_->node().parent()->sceneObject().AddComponent<Clicks>();
    auto* trigger = button_->AddComponent<ClickCounter>();
    auto& events = engine::ui::EventSystem::current();
    events.Click(button_);
    events.Drag(button_, {640.f, 360.f}, {700.f, 360.f}, 2);
    EXPECT_EQ(trigger->clicks, 1);
    EXPECT_EQ(above->clicks + above->drags, 0);  // nothing passes it by
    EXPECT_TRUE(log_.At(engine::LogSeverity::Error).empty());
}

}  // namespace
}  // namespace Tessel::testing
