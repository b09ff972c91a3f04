#pragma once

// Drawing straight into 32-bit pixels: Graphics on a buffer of premultiplied
// 0xAARRGGBB pixels (or 0xFFRRGGBB, opaque), through the scanline rasteriser.
// Exact-area coverage, one non-zero sweep per path, so a path is covered once
// however its subpaths overlap. The seam's bottom-left points map onto the pixels
// once: x * scale + dx, (height - y) * scale + dy, and drawing stays inside a set
// of clip rectangles.
// A frame is painted in bands of rows on every core (BandPool), each band by one
// thread with its own sweeps; rows are independent in every operation here, so the
// pixels are the same however the rows are shared out.
// The geometry of a fill or stroke (the path flattened, stroked, its edges sorted)
// is kept, per drawing thread, for the next drawing of the same path at the same
// placement and clip: a pattern redrawn at one size prepares its paths once. From
// the third drawing on, so is the coverage the edges give each row, so that a
// pattern redrawn at another brightness paints its paths without sweeping them.
// Pixels are never kept.

#include "platform/graphics/graphics.h"
#include "raster/scanline_raster.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvaro::raster {

// Pixels owned by someone else: width x height, rows stride pixels apart.
struct Surface {
    std::uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0; // in pixels
    int width = 0;
    int height = 0;
    std::uint32_t* row(int y) const { return pixels + stride * y; }
};

// An image of its own, rows packed.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool isNull() const { return pixels.empty(); }
    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    Surface surface() {
        return {pixels.data(), width, width, height};
    }
};

// A width x height image of one colour, or a null image when it cannot be allocated.
Image makeImage(int width, int height, std::uint32_t fill);

class PixelGraphics : public Graphics {
public:
    struct Placement {
        double scale = 1;
        double dx = 0;
        double dy = 0;
    };
    enum class Threads {
        AllCores, // bands shared out over BandPool::shared() when the frame is big enough
        One,      // every band on the calling thread
    };

    // height: the drawing's height in points, used to flip y once. Drawing stays
    // inside the clip rectangles (the whole surface when none are given to the
    // first form, nothing when an empty list is given to the second); they must not
    // overlap.
    PixelGraphics(const Surface& surface, double height);
    PixelGraphics(const Surface& surface, double height, Placement placement,
                  std::vector<PixelRect> clips, Threads threads = Threads::AllCores);
    ~PixelGraphics() override;
    PixelGraphics(const PixelGraphics&) = delete;
    PixelGraphics& operator=(const PixelGraphics&) = delete;

    // Runs draw, which draws through this graphics, and paints what it drew before
    // returning, a band of rows at a time: every call of draw in turn paints the
    // band while it is in the cache, then the next band. The pixels are exactly
    // those of painting each call as it is made, which is what calls made outside
    // drawBatched do.
    void drawBatched(const std::function<void(Graphics&)>& draw);

    void fillRect(const Rect& rect, const Color& color) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                            double angleDegrees) override;
    void fillRectWithTile(const Rect& rect, const TileImage& tile) override;

private:
    struct Frame;
    std::unique_ptr<Frame> frame_;
};

} // namespace kelvaro::raster
