#pragma once
// Keyboard, mouse and touch state for scripts, fed by the window or an input timeline
// before or at the start of a frame's updates. A key or button pressed (released) while
// frame N runs reads as down (up) for the whole of frame N; held keys stay held until
// released. Scroll and typed text sum up over one frame. Touches are per finger: Began
// in the frame the finger touches, Moved in a frame it moves, Ended in the frame it
// lifts (and gone in the next), else Stationary. Bounds: key names up to
// kMaxKeyNameLength bytes and kMaxHeldKeys held at once (further presses are ignored),
// kMaxTouches fingers (further fingers are ignored), kMaxInputString bytes of text per
// frame (the rest is dropped). Key names are lower case ("space", "a", "left",
// "return", "escape"); names given in another case are lowered. Main thread only.
// Feeds are journaled by a recording run; a replaying run feeds from its journal only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace replay {
struct InputEvent;
}

namespace engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    Vector2 position;  // screen pixels, origin at the lower-left corner
    TouchPhase phase = TouchPhase::Began;
};

class Input {
  public:
    static constexpr std::size_t kMaxKeyNameLength = 32;
    static constexpr std::size_t kMaxHeldKeys = 64;
    static constexpr std::size_t kMaxTouches = 10;
    static constexpr std::size_t kMaxInputString = 256;

    // Reading, for scripts.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool GetMouseButton(int button);  // 0 left, 1 right, 2 middle
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition() { return mouse_; }
    static Vector2 mouseScrollDelta();
    static std::string inputString();
    static int touchCount();
    // The touch at `index` (0 to touchCount - 1); a default touch outside that range.
    static Touch GetTouch(int index);

    // Feeding, from the window and input timelines.
    static void PressKey(std::string_view name);
    static void ReleaseKey(std::string_view name);
    static void SetMousePosition(Vector2 position);
    static void PressMouseButton(int button);
    static void ReleaseMouseButton(int button);
    static void AddScroll(Vector2 delta);
    static void AddText(std::string_view utf8);
    // A finger touching (or moving to) `position`; Began when it was not touching.
    static void TouchDown(int fingerId, Vector2 position);
    static void TouchUp(int fingerId, Vector2 position);

    // A feed from a session journal, applied while a replay drops the live feeds.
    static void Replay(const replay::InputEvent& event);

    // Forgets every key, button, touch and pending delta.
    static void Reset();

  private:
    struct Key {
        std::string name;
        bool held = false;
        int downFrame = -1;
        int upFrame = -1;
    };
    struct Finger {
        int fingerId = 0;
        Vector2 position;
        int beganFrame = -1;
        int movedFrame = -1;
        int endedFrame = -1;  // -1 while touching
    };
    static Key* FindKey(const std::string& name, bool create);
    static std::vector<Finger>& Fingers();  // without the fingers that ended before now

    static inline std::vector<Key> keys_;
    static inline std::vector<Finger> fingers_;
    static inline Vector2 mouse_;
    static inline Vector2 scroll_;
    static inline int scrollFrame_ = -1;
    static inline std::string text_;
    static inline int textFrame_ = -1;
};

}  // namespace engine
