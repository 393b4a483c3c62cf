/*
 * Encodes RGBX rows as PNG through libpng into an output stream or a file. writeRGBX checks the
 * image and calls encode, where libpng hands finished bytes to pngWriteData and reports failures
 * to pngError. One PngWriteState on writeRGBX's stack links them: after a failure it holds the
 * stream's error or libpng's message, from which the returned error is made.
 */
#include "Other/PngFile.h"

#include "Core/Streams/File.h"
#include "Core/Text/NumberText.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace dax {

namespace {

// What the libpng callbacks report back. libpng leaves a failed write by
// longjmp, so nothing with a destructor lives between setjmp and the end.
struct PngWriteState {
    COutputStream* out;
    ErrorChain* error;
    char message[200];
};

void pngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    PngWriteState* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    // After a first failure nothing more is written, so the first error is kept. png_error does
    // not return.
    if (!state->error)
        state->error = state->out->write(data, int32_t(length));
    if (state->error)
        png_error(png, "stream write failed");
}

void pngFlush(png_structp) { }

void pngError(png_structp png, png_const_charp message)
{
    PngWriteState* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    // Copied before the jump and cut to 199 characters if longer.
    std::snprintf(state->message, sizeof state->message, "%s", message);
    // libpng does not allow its error handler to return; this lands at the setjmp in encode.
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) { }

// Returns false when libpng gave up (state.message says why).
bool encode(PngWriteState& state, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // png and info are set before setjmp and not changed until they are destroyed, so both still
    // hold good values after a jump back.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &state, pngWriteData, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows come as four bytes a pixel; libpng drops the fourth.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    // The offset is computed in 64 bits: row 60000 at a stride of 40000 starts at byte 2400000000,
    // beyond int32_t.
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + int64_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

ErrorChain* CPngFile::writeRGBX(
    COutputStream& out, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    // A width of 100 needs a stride of at least 400; a negative stride is refused as well.
    if (!pixels || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * 4) {
        return DAX_NEW_ERROR("@daxstr_CPngFile_writeRGBX_BadImage No image of %1 x %2 pixels to write.",
            strConstructFromInt(width, 0, 10), strConstructFromInt(height, 0, 10));
    }
    PngWriteState state {&out, nullptr, {}};
    if (encode(state, pixels, width, height, stride))
        return nullptr;
    // The stream's own error comes first, since the message then says only that a write failed.
    if (state.error)
        return DAX_PASS_ERROR(state.error);
    return DAX_NEW_ERROR("@daxstr_CPngFile_writeRGBX_Failed Writing the PNG image failed: %1.", CString(state.message));
}

ErrorChain* CPngFile::writeFileRGBX(
    const CString& path, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    CFileWriter file;
    DAX_TRY(file.open(path));
    DAX_TRY(writeRGBX(file, pixels, width, height, stride));
    // Closed explicitly so that an error on closing reaches the caller.
    DAX_TRY(file.close());
    return nullptr;
}

} // namespace dax
