/*
 * UiTest builds the scene for each test on top of EngineTest, and Element adds objects to its
 * canvas. Record attaches a Recorder to an object and hands it the fixture's event list, so events
 * of several objects land in one list in the order they arrive. Tests then compare that list, or
 * read the last payload kept by the Recorder itself.
 */
#pragma once
// A screen-overlay canvas on a 1280x720 screen (one canvas unit per pixel), elements
// placed by their lower-left corner, and a receiver that records every UI event.

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "tests/platform/engine/EngineFixture.h"

namespace uitest {

using engine::SceneObject;
using engine::Vector2;
namespace ui = engine::ui;

// Records "Kind name" for each event it receives, into a log shared by a test.
class Recorder : public engine::Component,
                 public ui::IPointerEnterHandler,
                 public ui::IPointerExitHandler,
                 public ui::IPointerDownHandler,
                 public ui::IPointerUpHandler,
                 public ui::IPointerClickHandler,
                 public ui::IInitializePotentialDragHandler,
                 public ui::IBeginDragHandler,
                 public ui::IDragHandler,
                 public ui::IEndDragHandler,
                 public ui::IDropHandler,
                 public ui::IScrollHandler,
                 public ui::IUpdateSelectedHandler,
                 public ui::ISelectHandler,
                 public ui::IDeselectHandler,
                 public ui::IMoveHandler,
                 public ui::ISubmitHandler,
                 public ui::ICancelHandler {
  public:
    // The log is not owned and must not be null, as Note writes through it unchecked. It has to
    // outlive the component.
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}

    void OnPointerEnter(ui::PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(ui::PointerEventData&) override { Note("Exit"); }
    void OnPointerDown(ui::PointerEventData&) override { Note("Down"); }
    void OnPointerUp(ui::PointerEventData&) override { Note("Up"); }
    void OnPointerClick(ui::PointerEventData& data) override {
        Note("Click");
        // The log holds only kind and name, so the click count is kept apart. Each click
        // overwrites it, as scrolls and moves do with their own fields.
        lastClickCount = data.clickCount;
    }
    void OnInitializePotentialDrag(ui::PointerEventData&) override { Note("PotentialDrag"); }
    void OnBeginDrag(ui::PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(ui::PointerEventData&) override { Note("Drag"); }
    void OnEndDrag(ui::PointerEventData&) override { Note("EndDrag"); }
    void OnDrop(ui::PointerEventData&) override { Note("Drop"); }
    void OnScroll(ui::PointerEventData& data) override {
        Note("Scroll");
        lastScroll = data.scrollDelta;
    }
    void OnUpdateSelected(ui::BaseEventData&) override { Note("UpdateSelected"); }
    void OnSelect(ui::BaseEventData&) override { Note("Select"); }
    void OnDeselect(ui::BaseEventData&) override { Note("Deselect"); }
    void OnMove(ui::AxisEventData& data) override {
        Note("Move");
        lastMove = data.moveDir;
    }
    void OnSubmit(ui::BaseEventData&) override { Note("Submit"); }
    void OnCancel(ui::BaseEventData&) override { Note("Cancel"); }

    int lastClickCount = 0;
    Vector2 lastScroll;
    // None means that no move has arrived yet, or that the last one had no direction.
    ui::MoveDirection lastMove = ui::MoveDirection::None;

  private:
    // A click on an object named "play" adds the line "Click play". Objects that share a name
    // can't be told apart in the log.
    void Note(const char* kind) { log_->push_back(std::string(kind) + " " + sceneObject().name()); }
    std::vector<std::string>* log_;
};

// Receives clicks only.
class ClickReceiver : public engine::Component, public ui::IPointerClickHandler {
  public:
    void OnPointerClick(ui::PointerEventData&) override { ++clicks; }
    int clicks = 0;
};

class UiTest : public enginetest::EngineTest {
  protected:
    // The engine is set up before any object is created, and the screen has its size before the
    // canvas exists. The object name "Canvas" is the first part of the target paths used by
    // timeline tests.
    void SetUp() override {
        EngineTest::SetUp();
        ui::Screen::SetSize({1280.f, 720.f});
        canvas_ = SceneObject::Create("Canvas")->AddComponent<ui::Canvas>();
    }
    // The screen size is static state that outlasts the fixture, and some tests change it. It is
    // put back here so that the next test doesn't inherit it.
    void TearDown() override {
        EngineTest::TearDown();
        ui::Screen::SetSize({1280.f, 720.f});
    }

    // An element whose lower-left corner is at (x, y) of its parent, w by h, with an
    // image that catches the pointer unless `graphic` is false.
    SceneObject* Element(const std::string& name, float x, float y, float w, float h,
                         SceneObject* parent = nullptr, bool graphic = true) {
        // Without a parent the element goes directly under the canvas. With one, x and y count
        // from the parent's lower-left corner.
        SceneObject* parentObject = parent ? parent : &canvas_->sceneObject();
        auto* object = SceneObject::Create(name, &parentObject->node());
        auto* rect = object->AddComponent<ui::RectTransform>();
        // Both anchors and the pivot are set to the lower-left corner so that the numbers can be
        // passed on as they are: the anchored position becomes the offset of that corner, and with
        // the anchors in one point sizeDelta is the full size. An element at (50, 50) of 100 x 100
        // covers 50 to 150 both ways.
        rect->SetAnchorMin({0.f, 0.f});
        rect->SetAnchorMax({0.f, 0.f});
        rect->SetPivot({0.f, 0.f});
        rect->SetAnchoredPosition({x, y});
        rect->SetSizeDelta({w, h});
        if (graphic)
            object->AddComponent<ui::Image>();
        return object;
    }
    // The returned component belongs to the object. The test needs the pointer only to read the
    // last click count, scroll or move.
    Recorder* Record(SceneObject* object) { return object->AddComponent<Recorder>(&events_); }
    static ui::EventSystem& Events() { return ui::EventSystem::current(); }

    ui::Canvas* canvas_ = nullptr;
    // As a member of the fixture the list still exists while TearDown runs, so a Recorder that is
    // called then has a valid log.
    std::vector<std::string> events_;
};

}  // namespace uitest
