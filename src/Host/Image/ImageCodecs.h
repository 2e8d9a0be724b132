#pragma once
// GIF (read and written), JPEG and bzip2 (the packed texture pages) stand on giflib, libjpeg and
// libbz2, loaded with their module, zorvane_codecs.so, when the first such image or page is read
// or the first GIF is written (Host/Os/OptionalModule.h), so that a game that has none never loads
// them. The module's table holds the functions those readers and the writer call, with their own
// signatures; the libraries' headers still give the types.

#include <cstdio> // bzlib.h and jpeglib.h need FILE first

#include <bzlib.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <string>

#define ZV_IMAGE_CODEC_FUNCTIONS(X)                                                                                    \
    X(BZ2_bzDecompressInit)                                                                                            \
    X(BZ2_bzDecompress)                                                                                                \
    X(BZ2_bzDecompressEnd) X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetImageDesc) X(DGifGetLine)        \
        X(DGifGetCode) X(DGifGetCodeNext) X(DGifGetExtension) X(DGifGetExtensionNext) X(EGifOpen) X(EGifSpew)          \
            X(EGifGCBToExtension) X(GifMakeMapObject) X(GifFreeMapObject) X(GifMakeSavedImage) X(GifFreeSavedImages)   \
                X(GifAddExtensionBlock) X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress)          \
                    X(jpeg_read_header) X(jpeg_start_decompress) X(jpeg_read_scanlines) X(jpeg_finish_decompress)      \
                        X(jpeg_resync_to_restart)

namespace host {
struct ImageCodecFunctions {
#define ZV_IMAGE_CODEC_MEMBER(name) decltype(&::name) name;
    ZV_IMAGE_CODEC_FUNCTIONS(ZV_IMAGE_CODEC_MEMBER)
#undef ZV_IMAGE_CODEC_MEMBER
};

// The codecs' functions, the module loaded on the first call; null with the reason in *error when
// it cannot be loaded.
const ImageCodecFunctions* ImageCodecsLoad(std::string* error = nullptr);
// The codecs' functions, for code past a successful ImageCodecsLoad.
const ImageCodecFunctions& ImageCodecs();
} // namespace host

// The codec module's one export.
extern "C" const host::ImageCodecFunctions* ZorvaneImageCodecsModule();
