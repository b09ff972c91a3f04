#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <vector>

namespace kelvaro::card {

namespace {

// Every row is filtered against the row above (PNG filter "Up"). On a card most
// rows repeat the one above, so they filter to zeros, and the rest differ from
// it only where a shape's edge crosses; run-length deflate turns both into a few
// bytes, faster and smaller on cards than general matching or per-row filter
// choice, which measured two to three times slower for little or no gain.
constexpr int kFilterUp = 2;
// IDAT payload per chunk: large enough that chunk framing is noise, small enough
// that the file is written while later rows are still being encoded.
constexpr std::size_t kChunkBytes = 256 * 1024;
// Repeated rows are not deflated one by one: their compressed form does not
// depend on what surrounds them, so it is made once for runs of these lengths
// and copied, largest first.
constexpr int kRunLengths[] = {64, 8, 1};

struct Output {
    const PngSink* sink;
    std::string why;
};

// All state of one encoding. It lives outside the function that calls setjmp,
// so that a longjmp out of libpng skips no destructor.
struct Encoder {
    const PngImage* image = nullptr;
    std::size_t rowBytes = 0; // filter byte and RGB samples
    z_stream stream{};
    bool streamReady = false;
    uLong adler = 1;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> pending; // zlib stream bytes not yet in an IDAT chunk
    std::vector<unsigned char> runs[std::size(kRunLengths)];
    uLong repeatedRowAdler = 1; // of one repeated row after filtering

    ~Encoder() {
        if (streamReady)
            deflateEnd(&stream);
    }
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* out = static_cast<Output*>(png_get_error_ptr(png));
    if (out->why.empty())
        out->why = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    if (!(*out->sink)(data, size, out->why))
        png_error(png, "write failed");
}

void onFlush(png_structp) {}

void filterUp(const std::uint32_t* row, const std::uint32_t* above, int width, unsigned char* out) {
    out[0] = kFilterUp;
    unsigned char* samples = out + 1;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        const std::uint32_t q = above ? above[x] : 0;
        samples[3 * x] = static_cast<unsigned char>((p >> 16) - (q >> 16));
        samples[3 * x + 1] = static_cast<unsigned char>((p >> 8) - (q >> 8));
        samples[3 * x + 2] = static_cast<unsigned char>(p - q);
    }
}

// Raw deflate, the zlib header and checksum being written around it by hand.
bool startStream(z_stream& stream) {
    stream = z_stream{};
    return deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
}

// Feeds input (possibly none) to the stream with the given flush, appending
// everything it produces to out.
void deflateInto(z_stream& stream, const unsigned char* input, std::size_t size, int flush,
                 std::vector<unsigned char>& out) {
    stream.next_in = const_cast<unsigned char*>(input);
    stream.avail_in = static_cast<uInt>(size);
    unsigned char buffer[64 * 1024];
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || stream.avail_in > 0);
}

// A self-contained, byte-aligned piece of deflate data for count repeated rows:
// it refers back to nothing before it, so it may follow any flushed data.
std::vector<unsigned char> repeatedRows(std::size_t rowBytes, int count) {
    std::vector<unsigned char> row(rowBytes, 0);
    row[0] = kFilterUp;
    std::vector<unsigned char> out;
    z_stream stream;
    if (!startStream(stream))
        return out;
    for (int i = 0; i < count; ++i)
        deflateInto(stream, row.data(), row.size(), i + 1 == count ? Z_SYNC_FLUSH : Z_NO_FLUSH,
                    out);
    deflateEnd(&stream);
    return out;
}

void writeChunks(png_structp png, Encoder& e, bool all) {
    std::size_t start = 0;
    while (e.pending.size() - start >= kChunkBytes || (all && start < e.pending.size())) {
        const std::size_t size = std::min(kChunkBytes, e.pending.size() - start);
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), e.pending.data() + start,
                        size);
        start += size;
    }
    e.pending.erase(e.pending.begin(), e.pending.begin() + static_cast<std::ptrdiff_t>(start));
}

void writeRepeatedRows(Encoder& e, int count) {
    // What the stream holds so far is flushed to a byte boundary, the copied runs
    // follow, and the stream starts afresh so that it never refers across them.
    deflateInto(e.stream, nullptr, 0, Z_SYNC_FLUSH, e.pending);
    deflateReset(&e.stream);
    for (std::size_t i = 0; i < std::size(kRunLengths); ++i) {
        const int length = kRunLengths[i];
        if (count < length)
            continue;
        if (e.runs[i].empty())
            e.runs[i] = repeatedRows(e.rowBytes, length);
        for (; count >= length; count -= length)
            e.pending.insert(e.pending.end(), e.runs[i].begin(), e.runs[i].end());
    }
}

bool rowRepeats(const PngImage& image, int y) {
    const std::uint32_t* row = image.pixels + y * image.stride;
    return y > 0 &&
           std::memcmp(row, row - image.stride, static_cast<std::size_t>(image.width) * 4) == 0;
}

// Everything that a longjmp may cross was made before setjmp, in writePng.
bool encode(png_structp png, png_infop info, Encoder& e) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const PngImage& image = *e.image;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    // zlib header: deflate with a 32 KiB window, the fastest level, no dictionary.
    e.pending.push_back(0x78);
    e.pending.push_back(0x01);
    for (int y = 0; y < image.height;) {
        if (rowRepeats(image, y)) {
            int count = 1;
            while (y + count < image.height && rowRepeats(image, y + count))
                ++count;
            writeRepeatedRows(e, count);
            for (int i = 0; i < count; ++i)
                e.adler =
                    adler32_combine(e.adler, e.repeatedRowAdler, static_cast<z_off_t>(e.rowBytes));
            y += count;
        } else {
            const std::uint32_t* row = image.pixels + y * image.stride;
            filterUp(row, y > 0 ? row - image.stride : nullptr, image.width, e.filtered.data());
            e.adler = adler32(e.adler, e.filtered.data(), static_cast<uInt>(e.rowBytes));
            deflateInto(e.stream, e.filtered.data(), e.rowBytes, Z_NO_FLUSH, e.pending);
            ++y;
        }
        writeChunks(png, e, false);
    }
    deflateInto(e.stream, nullptr, 0, Z_FINISH, e.pending);
    for (int shift = 24; shift >= 0; shift -= 8)
        e.pending.push_back(static_cast<unsigned char>(e.adler >> shift));
    writeChunks(png, e, true);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    return true;
}

} // namespace

bool writePng(const PngImage& image, const PngSink& sink, std::string& why) {
    Output out{&sink, {}};
    Encoder e;
    e.image = &image;
    e.rowBytes = static_cast<std::size_t>(image.width) * 3 + 1;
    e.filtered.resize(e.rowBytes);
    e.filtered[0] = kFilterUp;
    e.repeatedRowAdler = adler32(1, e.filtered.data(), static_cast<uInt>(e.rowBytes));
    e.streamReady = startStream(e.stream);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!e.streamReady || !info) {
        png_destroy_write_struct(&png, nullptr);
        why = "out of memory";
        return false;
    }
    png_set_write_fn(png, &out, onWrite, onFlush);
    const bool written = encode(png, info, e);
    png_destroy_write_struct(&png, &info);
    if (!written)
        why = out.why;
    return written;
}

} // namespace kelvaro::card
