#pragma once
// A desktop window showing rendered frames, scaled to the window with their aspect kept
// (bars fill the rest), and turning the window's mouse and keyboard events into UI
// input at frame coordinates. One window per process. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"
#include "platform/window/UiInput.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct SDL_TouchFingerEvent;

namespace engine::window {

class PreviewWindow {
  public:
    // A window of width x height pixels showing frames of that size; nullptr (with the
    // reason in `error`) when there is no display or the window cannot be made.
    static std::unique_ptr<PreviewWindow> Open(const std::string& title, int width, int height,
                                               std::string* error);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Takes the pending window events, adding the UI input among them to `input`; false
    // once the window has been closed.
    bool Poll(std::vector<UiInput>& input);
    // Shows the frame (rows from the bottom).
    void Present(const RgbaImage& frame);
    // The window's id in the event queue (for synthetic events).
    unsigned windowId() const;

  private:
    PreviewWindow() = default;
    // The frame size the window shows; the texture is remade when it changes.
    void Resize(int width, int height);
    // The event as UI input; false when it is none.
    bool Translate(const SDL_Event& event, UiInput& input);
    // Keys, mouse, wheel, text and fingers into the scripts' input state (engine::Input).
    void FeedInputState(const SDL_Event& event);
    Vector2 FramePoint(int x, int y) const;
    Vector2 FingerPoint(const SDL_TouchFingerEvent& finger) const;
    static int FingerId(const SDL_TouchFingerEvent& finger);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    Vector2 pointer_;
    std::vector<std::uint8_t> rows_;  // the frame's rows from the top
};

}  // namespace engine::window
