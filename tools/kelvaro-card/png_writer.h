#pragma once

// kelvaro-card's PNG encoder: 8-bit RGB through libpng, tuned for test cards.
// Cards are large flat areas and repeated rows, so a fast deflate over rows
// filtered against the row above compresses them to a few bytes a row at a
// fraction of the time a general-purpose setting takes. No Qt here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvaro::card {

// Receives the encoded bytes in order; returns false when they could not be
// written, with the reason in its second argument.
using PngSink = std::function<bool(const unsigned char* data, std::size_t size, std::string& why)>;

struct PngImage {
    const std::uint32_t* pixels = nullptr; // 0xAARRGGBB words, alpha ignored
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // in pixels, from one row's start to the next
};

// Writes image as a complete PNG to sink. False when encoding or the sink
// failed, with one line of reason in why; the sink may then hold a partial file.
bool writePng(const PngImage& image, const PngSink& sink, std::string& why);

} // namespace kelvaro::card
