#include "platform/window/PreviewWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/engine/Input.h"

namespace engine::window {

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::Open(const std::string& title, int width, int height,
                                                   std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error)
            *error = reason + ": " + SDL_GetError();
        return std::unique_ptr<PreviewWindow>();
    };
    // Without a display SDL would fall back to drawing off screen: refuse, unless that
    // driver was asked for by name.
    const bool namedDriver = HasEnvironment("SDL_VIDEODRIVER");
    if (!namedDriver && !HasEnvironment("DISPLAY") && !HasEnvironment("WAYLAND_DISPLAY")) {
        if (error)
            *error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail("no display");
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!namedDriver && (driver == "offscreen" || driver == "dummy")) {
        SDL_Quit();
        if (error)
            *error = "no display (only the " + driver + " video driver is available)";
        return nullptr;
    }
    std::unique_ptr<PreviewWindow> preview(new PreviewWindow());
    preview->window_ =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, SDL_WINDOW_RESIZABLE);
    if (!preview->window_)
        return fail("cannot open a window");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    preview->renderer_ = SDL_CreateRenderer(preview->window_, -1, 0);
    if (!preview->renderer_)
        preview->renderer_ = SDL_CreateRenderer(preview->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!preview->renderer_)
        return fail("cannot draw into the window");
    preview->Resize(width, height);
    if (!preview->texture_)
        return fail("cannot make the frame's texture");
    SDL_StartTextInput();
    return preview;
}

PreviewWindow::~PreviewWindow() {
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

unsigned PreviewWindow::windowId() const {
    return SDL_GetWindowID(window_);
}

void PreviewWindow::Resize(int width, int height) {
    if (texture_ && width == width_ && height == height_)
        return;
    if (texture_)
        SDL_DestroyTexture(texture_);
    width_ = width;
    height_ = height;
    // Mouse events arrive in frame pixels from here on, bars excluded.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
}

void PreviewWindow::Present(const RgbaImage& frame) {
    if (frame.width <= 0 || frame.height <= 0)
        return;
    Resize(frame.width, frame.height);
    if (!texture_)
        return;
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    rows_.resize(row * frame.height);
    for (int y = 0; y < frame.height; ++y)  // the window's rows run from the top
        std::memcpy(rows_.data() + row * (frame.height - 1 - y), frame.rgba.data() + row * y, row);
    SDL_UpdateTexture(texture_, nullptr, rows_.data(), static_cast<int>(row));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool PreviewWindow::Poll(std::vector<UiInput>& input) {
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
            open = false;
        FeedInputState(event);
        UiInput translated;
        if (Translate(event, translated))
            input.push_back(std::move(translated));
    }
    return open;
}

// Fingers come normalised to the window; ids are kept small and non-negative for scripts.
Vector2 PreviewWindow::FingerPoint(const SDL_TouchFingerEvent& finger) const {
    return {finger.x * static_cast<float>(width_), (1.f - finger.y) * static_cast<float>(height_)};
}

int PreviewWindow::FingerId(const SDL_TouchFingerEvent& finger) {
    return static_cast<int>(finger.fingerId & 0x7fffffff);
}

Vector2 PreviewWindow::FramePoint(int x, int y) const {
    return {static_cast<float>(x) + 0.5f, static_cast<float>(height_ - y) - 0.5f};
}

void PreviewWindow::FeedInputState(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const char* name = SDL_GetKeyName(event.key.keysym.sym);
            if (!name || !*name)
                return;
            if (event.type == SDL_KEYDOWN)
                Input::PressKey(name);
            else
                Input::ReleaseKey(name);
            return;
        }
        case SDL_MOUSEMOTION:
            Input::SetMousePosition(FramePoint(event.motion.x, event.motion.y));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                               : event.button.button == SDL_BUTTON_RIGHT  ? 1
                               : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                          : -1;
            Input::SetMousePosition(FramePoint(event.button.x, event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN)
                Input::PressMouseButton(button);
            else
                Input::ReleaseMouseButton(button);
            return;
        }
        case SDL_MOUSEWHEEL: {
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            Input::AddScroll({flip * static_cast<float>(event.wheel.x),
                              flip * static_cast<float>(event.wheel.y)});
            return;
        }
        case SDL_TEXTINPUT:
            Input::AddText(event.text.text);
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vector2 at = FingerPoint(event.tfinger);
            const int finger = FingerId(event.tfinger);
            if (event.type == SDL_FINGERUP)
                Input::TouchUp(finger, at);
            else
                Input::TouchDown(finger, at);
            return;
        }
        default:
            return;
    }
}

bool PreviewWindow::Translate(const SDL_Event& event, UiInput& input) {
    using Kind = UiInput::Kind;
    switch (event.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            input.kind = event.type == SDL_FINGERUP ? Kind::TouchUp : Kind::TouchDown;
            input.position = FingerPoint(event.tfinger);
            input.finger = FingerId(event.tfinger);
            return true;
        case SDL_MOUSEMOTION:
            // A finger is its own pointer: the mouse the system makes of it is not another.
            if (event.motion.which == SDL_TOUCH_MOUSEID)
                return false;
            input.kind = Kind::PointerMove;
            pointer_ = input.position = FramePoint(event.motion.x, event.motion.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID)
                return false;
            if (event.button.button == SDL_BUTTON_LEFT)
                input.button = ui::InputButton::Left;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                input.button = ui::InputButton::Right;
            else if (event.button.button == SDL_BUTTON_MIDDLE)
                input.button = ui::InputButton::Middle;
            else
                return false;
            input.kind =
                event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerPress : Kind::PointerRelease;
            pointer_ = input.position = FramePoint(event.button.x, event.button.y);
            return true;
        case SDL_MOUSEWHEEL: {
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            input.kind = Kind::Scroll;
            input.position = pointer_;
            input.scroll = {flip * static_cast<float>(event.wheel.x),
                            flip * static_cast<float>(event.wheel.y)};
            return true;
        }
        case SDL_TEXTINPUT:
            input.kind = Kind::Text;
            input.text = event.text.text;
            return true;
        case SDL_KEYDOWN:
            input.kind = Kind::Key;
            switch (event.key.keysym.sym) {
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    input.key = UiKey::Submit;
                    return true;
                case SDLK_ESCAPE:
                    input.key = UiKey::Cancel;
                    return true;
                case SDLK_LEFT:
                    input.key = UiKey::Left;
                    return true;
                case SDLK_RIGHT:
                    input.key = UiKey::Right;
                    return true;
                case SDLK_UP:
                    input.key = UiKey::Up;
                    return true;
                case SDLK_DOWN:
                    input.key = UiKey::Down;
                    return true;
                case SDLK_BACKSPACE:
                    input.key = UiKey::Backspace;
                    return true;
                default:
                    return false;
            }
        default:
            return false;
    }
}

}  // namespace engine::window
