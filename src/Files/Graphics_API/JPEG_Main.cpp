/*
 * Decodes a JPEG held whole in memory into RGBA texels. ReadJPEG loads the codec functions,
 * installs the error hooks and runs Decode, which reads the header, checks the size and converts
 * one scanline at a time. Failures take two paths: short data, an oversized image or lack of
 * memory fills the reason and returns true, while a library error jumps back into Decode, which
 * returns false. The Decompressor owns the buffers and library state on both paths, until a
 * finished image takes the pixels.
 */
#include "Files/Graphics_API/JPEG_Main.h"

#include "Files/Base/Console.h"
#include "Host/Image/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <new>

namespace {

struct JpegError {
    // Must stay the first member: OnJpegError casts the library's pointer to this manager back to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo)
{
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    // The text is formatted before the jump, while the error's details are still in cinfo.
    cinfo->err->format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// The whole block is the input; there is nothing to refill, and a skip moves on only as far as
// the data goes.
void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr)
{
    // FALSE tells libjpeg that no more bytes are coming, so it suspends: the header call returns
    // JPEG_SUSPENDED, the start call FALSE and a scanline read 0 rows. Decode tests for each of
    // these.
    return FALSE;
}
void SkipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count > 0 && static_cast<size_t>(count) <= source->bytes_in_buffer) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    } else if (count > 0) {
        // A skip past the end empties the buffer: with 10 bytes left, skipping 25 moves on 10, and
        // the next read suspends.
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
    }
}
void TermSource(j_decompress_ptr) {}

struct Decompressor {
    explicit Decompressor(const host::ImageCodecFunctions& functions) : codecs(functions) {}
    const host::ImageCodecFunctions& codecs;
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    jpeg_source_mgr source{};
    uint8_t* pixels = nullptr;
    uint8_t* scanline = nullptr;
    // Set once jpeg_CreateDecompress has returned, so the destructor does not destroy a record
    // that was never set up.
    bool created = false;

    ~Decompressor()
    {
        delete[] scanline;
        delete[] pixels;
        if (created)
            codecs.jpeg_destroy_decompress(&cinfo);
    }
};

// Grey is copied to all three colours and, like three components, made opaque; a fourth component
// is stored as alpha. Other counts leave the texels as they were.
void ConvertScanline(const uint8_t* in, uint8_t* out, JDIMENSION width, int components)
{
    for (JDIMENSION x = 0; x < width; x++, out += 4)
        switch (components) {
        case 1:
            out[0] = out[1] = out[2] = in[x];
            out[3] = 255;
            break;
        case 3:
            out[0] = in[x * 3], out[1] = in[x * 3 + 1], out[2] = in[x * 3 + 2];
            out[3] = 255;
            break;
        case 4:
            out[0] = in[x * 4], out[1] = in[x * 4 + 1], out[2] = in[x * 4 + 2], out[3] = in[x * 4 + 3];
            break;
        default:
            break;
        }
}

// Decodes into d.pixels; false with a reason when the data ends early or is too large. Library
// errors jump back here and are left in d.error.message.
bool Decode(Decompressor& d, const uint8_t* data, size_t size, const ImageLimits& limits, int32_t& width,
            int32_t& height, std::string& reason)
{
    // Armed before the first library call, since each may raise an error. What must outlast the
    // jump is kept in d, which belongs to the caller.
    if (setjmp(d.error.jump))
        return false;
    d.codecs.jpeg_CreateDecompress(&d.cinfo, JPEG_LIB_VERSION, sizeof(d.cinfo));
    d.created = true;
    d.source.next_input_byte = data;
    d.source.bytes_in_buffer = data != nullptr ? size : 0;
    d.source.init_source = InitSource;
    d.source.fill_input_buffer = FillInput;
    d.source.skip_input_data = SkipInput;
    d.source.resync_to_restart = d.codecs.jpeg_resync_to_restart;
    d.source.term_source = TermSource;
    d.cinfo.src = &d.source;

    int header;
    // A stream may hold only tables before the one with the image, so reading goes on until an
    // image header or the end of the data.
    while ((header = d.codecs.jpeg_read_header(&d.cinfo, TRUE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (header == JPEG_SUSPENDED) {
        reason = "the JPEG data ends inside its header";
        return true;
    }
    // Checked before jpeg_start_decompress, which allocates the library's working buffers for this
    // size.
    if (!limits.Allows(d.cinfo.image_width, d.cinfo.image_height)) {
        reason = "the JPEG is larger than an image may be";
        DebugConsole.Output("ReadJPEG :: %s (%u x %u)\n", reason.c_str(), d.cinfo.image_width, d.cinfo.image_height);
        return true;
    }
    if (!d.codecs.jpeg_start_decompress(&d.cinfo)) {
        reason = "the JPEG data ends early";
        return true;
    }
    const JDIMENSION w = d.cinfo.output_width, h = d.cinfo.output_height;
    const int components = d.cinfo.output_components;
    d.scanline = new (std::nothrow) uint8_t[static_cast<size_t>(w) * components];
    d.pixels = new (std::nothrow) uint8_t[static_cast<size_t>(w) * h * 4]();
    if (d.scanline == nullptr || d.pixels == nullptr) {
        reason = "no memory for the JPEG's pixels";
        return true;
    }
    while (d.cinfo.output_scanline < h) {
        // Taken before the read, which advances output_scanline.
        const JDIMENSION row = d.cinfo.output_scanline;
        JSAMPROW line = d.scanline;
        if (d.codecs.jpeg_read_scanlines(&d.cinfo, &line, 1) != 1) {
            reason = "the JPEG data ends early";
            return true;
        }
        ConvertScanline(d.scanline, d.pixels + static_cast<size_t>(row) * w * 4, w, components);
    }
    d.codecs.jpeg_finish_decompress(&d.cinfo);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

} // namespace

DecodedImage ReadJPEG(const uint8_t* data, size_t size, const ImageLimits& limits)
{
    std::string libraryError;
    const host::ImageCodecFunctions* codecs = host::ImageCodecsLoad(&libraryError);
    if (codecs == nullptr) {
        DebugConsole.Output("ReadJPEG :: %s\n", libraryError.c_str());
        return DecodedImage::Failure("JPEG images cannot be read: " + libraryError);
    }
    {
        Decompressor d(*codecs);
        // The error manager has to be in place before jpeg_CreateDecompress, which can already
        // report through it.
        d.cinfo.err = codecs->jpeg_std_error(&d.error.manager);
        d.error.manager.error_exit = OnJpegError;
        d.error.manager.emit_message = OnJpegMessage;
        DecodedImage image;
        std::string reason;
        if (Decode(d, data, size, limits, image.width, image.height, reason)) {
            // True from Decode means only that no library error jumped; a filled reason still
            // marks a failure.
            if (!reason.empty())
                return DecodedImage::Failure(reason);
            image.pixels.reset(d.pixels);
            // Cleared so that the destructor does not free the pixels the image now owns.
            d.pixels = nullptr;
            return image;
        }
        // Copied out here because the message buffer ends with d at the close of this block.
        libraryError = d.error.message;
    }
    // A damaged image is a failed load like any other: the game goes on without it.
    DebugConsole.Output("%s\n", libraryError.c_str());
    return DecodedImage::Failure(libraryError);
}
