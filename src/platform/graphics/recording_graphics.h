/*
 * Each override appends one DrawCall to calls, in the order the calls arrive, holding copies of
 * that call's arguments. Fields a kind does not use keep their defaults, so two recordings of the
 * same drawing compare field by field.
 */
#pragma once

// A Graphics that records every call, for tests of drawing geometry.

#include "platform/graphics/graphics.h"

#include <vector>

namespace kelvaro {

// The field order here is the order of the braced initialisers in RecordingGraphics, so adding or
// moving a field means changing every push_back below.
struct DrawCall {
    enum class Kind { FillRect, FillPath, StrokePath, Gradient, Tile };
    Kind kind;
    Rect rect;                // FillRect, Gradient, Tile
    Path path;                // FillPath, StrokePath
    Color color;              // FillRect, FillPath, StrokePath
    double lineWidth = 0;     // StrokePath
    std::vector<Color> stops; // Gradient
    double angle = 0;         // Gradient
    TileImage tile;           // Tile
};

class RecordingGraphics : public Graphics {
public:
    void fillRect(const Rect& rect, const Color& color) override {
        calls.push_back({DrawCall::Kind::FillRect, rect, {}, color, 0, {}, 0, {}});
    }
    void fillPath(const Path& path, const Color& color) override {
        calls.push_back({DrawCall::Kind::FillPath, {}, path, color, 0, {}, 0, {}});
    }
    void strokePath(const Path& path, const Color& color, double lineWidth) override {
        calls.push_back({DrawCall::Kind::StrokePath, {}, path, color, lineWidth, {}, 0, {}});
    }
    void fillLinearGradient(const Rect& rect, const std::vector<Color>& stops,
                            double angleDegrees) override {
        calls.push_back({DrawCall::Kind::Gradient, rect, {}, {}, 0, stops, angleDegrees, {}});
    }
    void fillRectWithTile(const Rect& rect, const TileImage& tile) override {
        calls.push_back({DrawCall::Kind::Tile, rect, {}, {}, 0, {}, 0, tile});
    }

    // Never cleared here; a test empties it itself between drawings it checks apart.
    std::vector<DrawCall> calls;
};

} // namespace kelvaro
