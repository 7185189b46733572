#pragma once
// A frame's drawing recorded first and played afterwards on several threads: each thread
// plays every command, in order, clipped to its own band of rows, so every pixel is
// blended in the same order as on one thread and the bytes do not depend on the thread
// count. Sources must stay valid until Execute; CopyQuad keeps its own copy of the
// pixels (for glyph bitmaps, which the font's cache may drop).

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/assets/ImageCodec.h"
#include "platform/render/Rasterizer.h"

namespace engine::render {

class DrawList {
  public:
    void Quad(const Affine2D& toPixels, const render::Quad& quad, const PixelSource& source,
              PixelBox clip = {});
    void CopyQuad(const Affine2D& toPixels, const render::Quad& quad, const PixelSource& source,
                  PixelBox clip = {});
    void Clear(Color color, PixelBox box = {});

    // Plays the commands into `target` on `threads` threads (at least one; at most one per
    // row), then forgets them.
    void Execute(RgbaImage& target, int threads);
    bool empty() const { return commands_.empty(); }

  private:
    struct Command {
        bool clear = false;
        Affine2D toPixels;
        render::Quad quad;
        PixelSource source;
        PixelBox clip;
        Color color;
    };
    void Play(RgbaImage& target, int firstRow, int endRow) const;

    std::vector<Command> commands_;
    std::deque<std::vector<std::uint8_t>> copies_;
};

}  // namespace engine::render
