// The preview window on a real display (CTest runs this program under xvfb-run when it
// is installed): synthetic mouse events in the window reach a button's onClick, and
// closing the window ends its polling. Without a display the cases are skipped.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/render/Rasterizer.h"
#include "platform/ui/Button.h"
#include "platform/window/PreviewWindow.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::window::PreviewWindow;

class PreviewWindowTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string error;
        window_ = PreviewWindow::Open("test", 1280, 720, &error);
        if (!window_)
            GTEST_SKIP() << error;
    }
    void TearDown() override {
        window_.reset();
        UiTest::TearDown();
    }

    // A mouse event at window pixel (x, y), y growing downwards.
    void PushMouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window_->windowId();
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.windowID = window_->windowId();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Polls the window and feeds what it read to the UI; false once it was closed.
    bool PollAndFeed() {
        std::vector<engine::window::UiInput> input;
        const bool open = window_->Poll(input);
        for (const auto& one : input)
            engine::window::FeedUiInput(one);
        return open;
    }

    std::unique_ptr<PreviewWindow> window_;
};

TEST_F(PreviewWindowTest, MouseEventsReachTheButtonUnderThePointer) {
    // Upper-left corner of the screen: near the window's top, far from the canvas's bottom.
    SceneObject* top = Element("Top", 0.f, 620.f, 200.f, 100.f);
    SceneObject* bottom = Element("Bottom", 0.f, 0.f, 200.f, 100.f);
    int topClicks = 0, bottomClicks = 0;
    top->AddComponent<ui::Button>()->onClick().AddListener([&] { ++topClicks; });
    bottom->AddComponent<ui::Button>()->onClick().AddListener([&] { ++bottomClicks; });
    window_->Present(engine::render::MakeFrame(1280, 720, {0.f, 0.f, 0.f, 1.f}));

    PushMouse(SDL_MOUSEMOTION, 50, 30);
    PushMouse(SDL_MOUSEBUTTONDOWN, 50, 30);
    PushMouse(SDL_MOUSEBUTTONUP, 51, 31);
    EXPECT_TRUE(PollAndFeed());
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(bottomClicks, 0);
}

TEST_F(PreviewWindowTest, ClosingTheWindowEndsThePolling) {
    EXPECT_TRUE(PollAndFeed());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(PollAndFeed());
}

}  // namespace
}  // namespace uitest
