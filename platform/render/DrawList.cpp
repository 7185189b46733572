#include "platform/render/DrawList.h"

#include <algorithm>
#include <thread>

namespace engine::render {

namespace {

PixelBox Intersect(PixelBox a, int firstRow, int endRow) {
    a.y0 = std::max(a.y0, firstRow);
    a.y1 = std::min(a.y1, endRow);
    return a;
}

}  // namespace

void DrawList::Quad(const Affine2D& toPixels, const render::Quad& quad, const PixelSource& source,
                    PixelBox clip) {
    commands_.push_back({false, toPixels, quad, source, clip, {}});
}

void DrawList::CopyQuad(const Affine2D& toPixels, const render::Quad& quad,
                        const PixelSource& source, PixelBox clip) {
    if (source.empty())
        return;
    const std::size_t size = static_cast<std::size_t>(source.width) * source.height *
                             static_cast<std::size_t>(source.channels);
    copies_.emplace_back(source.pixels, source.pixels + size);
    PixelSource copy = source;
    copy.pixels = copies_.back().data();
    Quad(toPixels, quad, copy, clip);
}

void DrawList::Clear(Color color, PixelBox box) {
    commands_.push_back({true, {}, {}, {}, box, color});
}

void DrawList::Play(RgbaImage& target, int firstRow, int endRow) const {
    TexelCache cache;  // the sources stay as they are until Execute returns
    for (const Command& command : commands_) {
        const PixelBox clip = Intersect(command.clip, firstRow, endRow);
        if (command.clear)
            render::Clear(target, command.color, clip);
        else
            DrawQuad(target, command.toPixels, command.quad, command.source, clip, &cache);
    }
}

void DrawList::Execute(RgbaImage& target, int threads) {
    const int bands = std::clamp(threads, 1, std::max(target.height, 1));
    auto band = [&](int i) { return target.height * i / bands; };
    {
        std::vector<std::jthread> workers;
        workers.reserve(static_cast<std::size_t>(bands - 1));
        for (int i = 1; i < bands; ++i)
            workers.emplace_back(
                [this, &target, first = band(i), end = band(i + 1)] { Play(target, first, end); });
        Play(target, band(0), band(1));
    }  // the workers are joined here
    commands_.clear();
    copies_.clear();
}

}  // namespace engine::render
