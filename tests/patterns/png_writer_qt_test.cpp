// kelvaro-card's PNG encoder: what it writes decodes, in an independent decoder,
// to exactly the pixels it was given, whatever the mix of repeated and changing
// rows; and a failing sink ends the encoding with the sink's reason.

#include "png_writer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kelvaro::card {
namespace {

struct Encoded {
    bool ok = false;
    std::string bytes;
    std::string why;
};

Encoded encode(const PngImage& image, std::size_t failAfter = std::string::npos) {
    Encoded e;
    e.ok = writePng(
        image,
        [&](const unsigned char* data, std::size_t size, std::string& why) {
            if (e.bytes.size() + size > failAfter) {
                why = "No space left on device";
                return false;
            }
            e.bytes.append(reinterpret_cast<const char*>(data), size);
            return true;
        },
        e.why);
    return e;
}

// Compares the decoded file with the source pixels, alpha aside.
void expectDecodesTo(const Encoded& e, const PngImage& image) {
    ASSERT_TRUE(e.ok) << e.why;
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(e.bytes.data()),
                                     static_cast<int>(e.bytes.size()), "PNG"));
    ASSERT_EQ(decoded.size(), QSize(image.width, image.height));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(decoded.constScanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t want = image.pixels[y * image.stride + x] | 0xff000000u;
            if (row[x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << row[x]
                              << " instead of " << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Rows in runs of the given lengths, each run one colour pattern of its own, so
// that runs of every length the encoder copies, and lengths between them, are
// next to changing rows. The alpha byte holds noise that must not show.
struct Picture {
    std::vector<std::uint32_t> pixels;
    PngImage image;
};

Picture runsOfRows(int width, const std::vector<int>& runs, int padding = 0) {
    Picture p;
    int height = 0;
    for (int run : runs)
        height += run;
    const int stride = width + padding;
    p.pixels.assign(static_cast<std::size_t>(stride) * height, 0);
    std::mt19937 random(7);
    int y = 0;
    for (int run : runs) {
        std::vector<std::uint32_t> row(width);
        for (auto& px : row)
            px = random() & 0x00ffffffu;
        for (int i = 0; i < run; ++i, ++y) {
            for (int x = 0; x < width; ++x)
                p.pixels[y * stride + x] = row[x] | (random() & 0xff000000u);
            for (int x = width; x < stride; ++x)
                p.pixels[y * stride + x] = random(); // not the picture's
        }
    }
    p.image = PngImage{p.pixels.data(), width, height, stride};
    return p;
}

TEST(PngWriter, DecodesToTheSamePixels) {
    struct Case {
        const char* name;
        int width;
        std::vector<int> runs;
        int padding;
    };
    const Case cases[] = {
        {"one pixel", 1, {1}, 0},
        {"one row", 300, {1}, 0},
        {"every row new", 97, std::vector<int>(50, 1), 0},
        {"runs around the copied lengths", 41, {1, 2, 7, 8, 9, 63, 64, 65, 1, 129, 200, 1}, 0},
        {"repeats from the first row on", 16, {300}, 0},
        {"rows wider than the deflate window", 16384, {1, 3, 1, 70}, 0},
        {"rows with padding after them", 33, {5, 1, 66, 2}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = runsOfRows(c.width, c.runs, c.padding);
        expectDecodesTo(encode(p.image), p.image);
    }
}

TEST(PngWriter, FlatCardsStaySmallAndNoiseSpansManyChunks) {
    const Picture flat = runsOfRows(3840, {540, 540, 1080});
    const Encoded small = encode(flat.image);
    expectDecodesTo(small, flat.image);
    EXPECT_LT(small.bytes.size(), 200u * 1024);

    // Incompressible rows: several IDAT chunks, still one valid stream.
    const Picture noise = runsOfRows(700, std::vector<int>(400, 1));
    const Encoded big = encode(noise.image);
    expectDecodesTo(big, noise.image);
    EXPECT_GT(big.bytes.size(), 3u * 256 * 1024);
}

TEST(PngWriter, AFailingSinkEndsTheEncodingWithItsReason) {
    const Picture noise = runsOfRows(500, std::vector<int>(200, 1));
    // In the signature, in the header, in the first data chunk, later, at the end.
    for (std::size_t failAfter : {0u, 10u, 40u, 100000u, 290000u}) {
        SCOPED_TRACE(failAfter);
        const Encoded e = encode(noise.image, failAfter);
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(e.why, "No space left on device");
        EXPECT_LE(e.bytes.size(), failAfter);
    }
    EXPECT_TRUE(encode(noise.image).ok); // nothing left over from the failures
}

} // namespace
} // namespace kelvaro::card
