/*
 * Writes small images as PNG to a memory stream and to a file, then decodes them with libpng and
 * compares the pixels, so the writer is judged by an independent reader. Bad arguments, a stream
 * that runs full and a path that cannot be opened must each come back as an error.
 */
#include "Other/PngFile.h"
#include "Core/Streams/WriteSeqBuffer.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

using namespace dax;

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults stay when the header cannot be read; rgb alone is empty when only the pixel data
// fails.
struct Decoded {
    uint32_t width = 0, height = 0;
    int colourType = -1, depth = 0;
    Bytes rgb;
};

// Reads a PNG from memory with libpng, as 8-bit RGB.
Decoded decode(const Bytes& file)
{
    Decoded d;
    png_image image {};
    // libpng refuses the image unless the version is set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return d;
    d.width = image.width, d.height = image.height;
    d.colourType = (image.format & PNG_FORMAT_FLAG_COLOR) ? 2 : 0;
    d.depth = 8;
    // The format must be set before the size is taken, since PNG_IMAGE_SIZE depends on it; libpng
    // then converts to three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr))
        d.rgb.clear();
    return d;
}

// A stream that fails once it has taken `room` bytes.
class ShortStream : public COutputStream {
public:
    explicit ShortStream(int32_t room) : m_room(room) { }
    ErrorChain* write(const void*, int32_t count) override
    {
        // A write is taken whole or not at all: one that exceeds the remaining room fails and
        // leaves the room as it was.
        if (count > m_room)
            return DAX_NEW_ERROR("@daxstr_Test_Full The disk is full.");
        m_room -= count;
        return nullptr;
    }

private:
    int32_t m_room;
};

} // namespace

TEST(PngFile, WritesRgbRowsAndDropsTheFourthByte)
{
    // 3 x 2 pixels in rows of 16 bytes (4 bytes of padding each).
    Bytes pixels(32, 0xEE);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = pixels.data() + y * 16 + x * 4;
            p[0] = uint8_t(10 * x + y), p[1] = uint8_t(100 + x), p[2] = uint8_t(200 + y), p[3] = 7;
        }
    }
    CWriteSeqBuffer out;
    ASSERT_EQ(CPngFile::writeRGBX(out, pixels.data(), 3, 2, 16), nullptr);
    Bytes file(size_t(out.getSize()));
    out.copyTo(file.data());
    ASSERT_GT(file.size(), 8u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    const Decoded d = decode(file);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.colourType, 2);
    Bytes want;
    // Neither the fourth byte 7 nor the padding 0xEE may appear here.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            want.insert(want.end(), {uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)});
    }
    EXPECT_EQ(d.rgb, want);
}

TEST(PngFile, FileAndErrors)
{
    const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    daxtest::TempFolder folder;
    const std::string path = folder / "two.png";
    ASSERT_EQ(CPngFile::writeFileRGBX(CString(path.c_str()), px, 2, 1, 8), nullptr);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes file(4096);
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    EXPECT_EQ(decode(file).rgb, (Bytes {1, 2, 3, 5, 6, 7}));

    CWriteSeqBuffer out;
    // Refused in turn are a zero width, a null pixel pointer and a stride of 4, shorter than the 2
    // x 4 bytes of a row.
    EXPECT_EQ(daxtest::messageOf(CPngFile::writeRGBX(out, px, 0, 1, 8)), "No image of 0 x 1 pixels to write.");
    EXPECT_EQ(daxtest::messageOf(CPngFile::writeRGBX(out, nullptr, 2, 1, 8)), "No image of 2 x 1 pixels to write.");
    EXPECT_EQ(daxtest::messageOf(CPngFile::writeRGBX(out, px, 2, 1, 4)), "No image of 2 x 1 pixels to write.");
    // A failing stream's own error comes back.
    for (int32_t room : {0, 10, 40}) {
        // The signature and the required chunks alone take at least 57 bytes, so even a room of 40
        // runs out.
        ShortStream shortStream(room);
        EXPECT_EQ(daxtest::messageOf(CPngFile::writeRGBX(shortStream, px, 2, 1, 8)), "The disk is full.") << room;
    }
    EXPECT_NE(
        daxtest::messageOf(CPngFile::writeFileRGBX(CString((folder / "no/such/dir.png").c_str()), px, 2, 1, 8)), "");
}
