// The GIF recorder built-ins: gif_open starts a recording of a fixed size into a growing buffer,
// gif_add_surface appends a frame copied from a surface (on the fixed 3-3-2 palette, or on its own
// 256 colours learnt by NeuQuant), and gif_save or gif_save_buffer write the whole file with giflib.

#include "Files/Function/Function_Misc_Family.h"
#include "Files/Function/Function_Misc.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Misc_GifQuantise.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Host/Image/ImageCodecs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
constexpr int32_t kPaletteSize = 256;
constexpr int32_t kOutputBufferSize = 16384;
constexpr int32_t kLargestSide = 65535; // a GIF stores its sizes in 16 bits
// Equal to the largest step in the quantiser's kPrimes, so a frame that passes this limit is at
// least as long as any step taken through it.
constexpr int32_t kSmallestQuantised = 503;

// One open recording. width and height are fixed by gif_open and give the size of each frame added
// later, whatever the size of the surface. The encoded bytes end up in buffer, which outlives this
// struct when the recording is finished.
struct GifRecorder {
    GifFileType* file = nullptr;
    int32_t buffer = -1;
    int32_t width = 0, height = 0;
};

// Indexed by the id given to scripts; null marks a free slot. The table owns the recorders through
// raw pointers until Finish takes them back, and a freed id can be handed out again.
std::vector<GifRecorder*> s_recorders;

// giflib's write callback. UserData carries the buffer's number itself, cast to a pointer, so it
// must not be dereferenced. Returning a count other than the one asked for tells giflib that the
// write failed.
int Gif_WriteToBuffer(GifFileType* file, const GifByteType* bytes, int count)
{
    const auto buffer = static_cast<int32_t>(reinterpret_cast<intptr_t>(file->UserData));
    return Buffer_WriteBytes(buffer, bytes, count) == 0 ? count : 0;
}

// Splits the index into three bits of red, three of green and two of blue, and takes the middle of
// each band to keep the rounding error small. Index 0 gives (15, 15, 31) and index 255 gives (239,
// 239, 223).
GifColorType PaletteColour(int32_t index)
{
    const int32_t r = index >> 5, g = (index >> 2) & 7, b = index & 3;
    return {static_cast<GifByteType>((r + 0.5) * 255 / 8), static_cast<GifByteType>((g + 0.5) * 255 / 8),
            static_cast<GifByteType>((b + 0.5) * 255 / 4)};
}

// The reverse of PaletteColour. Dividing by 256 and not 255 keeps the top value in range: 255 * 8
// / 256 truncates to 7. For (255, 128, 0) the levels are 7, 4 and 0, giving (7 * 8 + 4) * 4 + 0 =
// 240.
int32_t PaletteIndex(uint32_t red, uint32_t green, uint32_t blue)
{
    const auto level = [](uint32_t value, float levels) {
        return static_cast<int32_t>(static_cast<float>(value) * levels / 256.0f);
    };
    return (level(red, 8) * 8 + level(green, 8)) * 4 + level(blue, 4);
}

ColorMapObject* MakePalette()
{
    GifColorType colours[kPaletteSize];
    for (int32_t i = 0; i < kPaletteSize; ++i)
        colours[i] = PaletteColour(i);
    // giflib copies the colours, so the local array may go out of scope. The map belongs to the
    // caller, who frees it or hands it to a file or frame.
    return host::ImageCodecs().GifMakeMapObject(kPaletteSize, colours);
}

GifRecorder* Recorder(int32_t id)
{
    // Out-of-range ids and free slots both give null, so callers need a single test.
    return id >= 0 && id < static_cast<int32_t>(s_recorders.size()) ? s_recorders[static_cast<size_t>(id)] : nullptr;
}

// Finds the first free slot, or doubles the table when it is full: sizes run 1, 2, 4, 8, and a
// full table of 4 answers id 4. The slot stays null until the caller fills it, so giving up after
// this call needs no undoing.
int32_t TakeSlot()
{
    for (size_t i = 0; i < s_recorders.size(); ++i)
        if (s_recorders[i] == nullptr)
            return static_cast<int32_t>(i);
    const size_t id = s_recorders.size();
    s_recorders.resize(std::max<size_t>(1, id * 2), nullptr);
    return static_cast<int32_t>(id);
}

void F_GifOpen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc < 2) {
        KKError("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = KKGetInt32(args, 0), height = KKGetInt32(args, 1);
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        return;
    std::string moduleError;
    // The codecs are loaded on demand, and this must succeed before ImageCodecs() is used below.
    // The other functions here rely on it too, as they reach the codecs only once a recorder
    // exists.
    if (host::ImageCodecsLoad(&moduleError) == nullptr) {
        ErrorConsole->Output("GIF images cannot be written: %s\n", moduleError.c_str());
        return;
    }
    const int32_t id = TakeSlot();
    auto recorder = std::make_unique<GifRecorder>();
    // Created before the encoder, because the encoder is given the buffer's number as its user
    // data.
    recorder->buffer = CreateBuffer(kOutputBufferSize, BUFFER_GROW, 1);
    int error = 0;
    recorder->file =
        host::ImageCodecs().EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(recorder->buffer)), Gif_WriteToBuffer, &error);
    // No recorder has been stored yet, so the buffer must be deleted by hand; the unique_ptr frees
    // the struct.
    if (recorder->file == nullptr) {
        DeleteIBuffer(recorder->buffer);
        return;
    }
    GifFileType* file = recorder->file;
    recorder->width = file->SWidth = width;
    recorder->height = file->SHeight = height;
    file->SColorResolution = 8;
    file->ExtensionBlockCount = 0;
    file->ExtensionBlocks = nullptr;
    // The fixed palette serves as the file's global one, so the background index below refers to
    // it.
    file->SColorMap = MakePalette();
    if (argc >= 3) {
        // Red sits in the low byte, then green, then blue. 0x0000FF is therefore pure red, with
        // palette index 224.
        const auto colour = static_cast<uint32_t>(KKGetInt32(args, 2));
        file->SBackGroundColor = PaletteIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    // Stored only when fully set up, so a non-null slot always has an open file. Ownership passes
    // to the table here.
    s_recorders[static_cast<size_t>(id)] = recorder.release();
    RValue_SetNumber(result, id);
}

// The frame's extension blocks: loop forever, then the delay in hundredths of a second.
bool AddFrameExtensions(SavedImage* frame, int32_t delay)
{
    static const GifByteType kLoop[3] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // The format holds the delay in 16 bits: -5 becomes 0 and 70000 becomes 65535.
    control.DelayTime = std::clamp(delay, 0, 0xFFFF);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlLength = host::ImageCodecs().EGifGCBToExtension(&control, controlBytes);
    // Order matters: the continuation block carries the data of the application block before it,
    // and the graphics control block comes last, next to the image. The && chain stops at the
    // first failure. giflib copies the bytes, so the local arrays need not outlive the call.
    return host::ImageCodecs().GifAddExtensionBlock(
               &frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
               const_cast<GifByteType*>(reinterpret_cast<const GifByteType*>("NETSCAPE2.0"))) == GIF_OK &&
           host::ImageCodecs().GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                                      const_cast<GifByteType*>(kLoop)) == GIF_OK &&
           host::ImageCodecs().GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                      static_cast<unsigned int>(controlLength), controlBytes) == GIF_OK;
}

// The frame's pixels, (fx, fy) from the surface's (fx + x, fy + y); each copied one is marked.
struct FramePixels {
    // Zero wherever the surface did not reach.
    std::unique_ptr<uint32_t[]> words;
    // Needed because a copied pixel may itself be zero, so words alone can't tell it from a gap.
    std::unique_ptr<bool[]> copied;
};

// Fills a frame of the recording's size from the surface at the given offset. False means the
// surface could not be read or memory ran out.
bool ReadFrame(const GifRecorder& recorder, int32_t surface, int32_t x, int32_t y, FramePixels* frame)
{
    const int32_t surfaceWidth = GR_Surface_GetWidth(surface), surfaceHeight = GR_Surface_GetHeight(surface);
    std::unique_ptr<uint8_t[]> pixels(GR_Surface_ReadPixels(surface, 0, 0, surfaceWidth, surfaceHeight));
    if (pixels == nullptr)
        return false;
    // Widened before multiplying: 65535 * 65535 does not fit in 32 bits.
    const size_t count = static_cast<size_t>(recorder.width) * static_cast<size_t>(recorder.height);
    frame->words.reset(new (std::nothrow) uint32_t[count]());
    frame->copied.reset(new (std::nothrow) bool[count]());
    if (frame->words == nullptr || frame->copied == nullptr)
        return false;
    for (int32_t fy = 0; fy < recorder.height; ++fy) {
        // 64-bit, since the script's offset can be any 32-bit value and the sum could overflow.
        // With y = -2, frame rows 0 and 1 are skipped and row 2 takes surface row 0.
        const int64_t sy = int64_t{fy} + y;
        if (sy < 0 || sy >= surfaceHeight)
            continue;
        for (int32_t fx = 0; fx < recorder.width; ++fx) {
            const int64_t sx = int64_t{fx} + x;
            if (sx < 0 || sx >= surfaceWidth)
                continue;
            const size_t at = static_cast<size_t>(fy) * static_cast<size_t>(recorder.width) + static_cast<size_t>(fx);
            std::memcpy(&frame->words[at], pixels.get() + (sy * surfaceWidth + sx) * 4, 4);
            frame->copied[at] = true;
        }
    }
    return true;
}

// Builds the raster and its palette first and adds the image to the file last, so a failure while
// preparing leaves the recording as it was.
void F_GifAddSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    // The offsets count only as a pair: with four arguments x is ignored too.
    const int32_t x = argc >= 5 ? KKGetInt32(args, 3) : 0, y = argc >= 5 ? KKGetInt32(args, 4) : 0;
    const bool quantise = argc >= 6 ? KKGetInt32(args, 5) != 0 : true;
    GifRecorder* recorder = Recorder(KKGetInt32(args, 0));
    const int32_t surface = KKGetInt32(args, 1);
    if (recorder == nullptr || !GR_Surface_Exists(surface))
        return;
    FramePixels frame;
    if (!ReadFrame(*recorder, surface, x, y, &frame))
        return;
    const size_t count = static_cast<size_t>(recorder->width) * static_cast<size_t>(recorder->height);
    // Allocated with malloc because giflib releases RasterBits with free.
    auto* raster = static_cast<GifByteType*>(std::malloc(count));
    if (raster == nullptr)
        return;
    // Shows through only on the fixed palette, where pixels the surface did not cover keep this
    // index. The quantised branch overwrites each pixel, and gaps there count as zero words.
    std::memset(raster, recorder->file->SBackGroundColor, count);
    ColorMapObject* colours = nullptr;
    if (quantise) {
        if (count < static_cast<size_t>(kSmallestQuantised)) {
            std::free(raster);
            KKError("Gif too small");
            return;
        }
        auto quantiser = std::make_unique<NeuQuant>();
        quantiser->Quantise(frame.words.get(), static_cast<int32_t>(count));
        GifColorType map[kPaletteSize];
        for (int32_t i = 0; i < kPaletteSize; ++i)
            quantiser->Colour(i, &map[i].Red, &map[i].Green, &map[i].Blue);
        // Built after Quantise has sorted the colours, so position i in this map is the same entry
        // that Search answers below.
        colours = host::ImageCodecs().GifMakeMapObject(kPaletteSize, map);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t word = frame.words[i];
            // Search takes blue first, while PaletteIndex takes red first; the shifts differ for
            // that reason.
            raster[i] =
                static_cast<GifByteType>(quantiser->Search((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF));
        }
    } else {
        colours = MakePalette();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t word = frame.words[i];
            if (frame.copied[i])
                raster[i] =
                    static_cast<GifByteType>(PaletteIndex(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF));
        }
    }
    SavedImage* image = host::ImageCodecs().GifMakeSavedImage(recorder->file, nullptr);
    // The file has not taken the raster and the palette yet, so both are released here.
    if (image == nullptr) {
        std::free(raster);
        host::ImageCodecs().GifFreeMapObject(colours);
        return;
    }
    // The file owns the frame from here, and frees what it holds.
    image->ImageDesc = {0, 0, recorder->width, recorder->height, false, colours};
    image->RasterBits = raster;
    if (!AddFrameExtensions(image, KKGetInt32(args, 2)))
        return;
    RValue_SetNumber(result, 0.0);
}

// Writes the whole file into the recording's buffer and empties the slot; the buffer, or -1.
int32_t Finish(int32_t id)
{
    GifRecorder* recorder = Recorder(id);
    if (recorder == nullptr)
        return -1;
    // The slot is emptied before writing, so the id is spent whether or not the write succeeds.
    s_recorders[static_cast<size_t>(id)] = nullptr;
    const std::unique_ptr<GifRecorder> owned(recorder);
    // The encoder closes the file after writing but leaves the frames and the palette it was given
    // (it writes a copy) to the caller.
    GifFileType frames{};
    // A successful EGifSpew frees the file structure, so its frame list and palette pointer have
    // to be saved beforehand. This stand-alone structure holds just what GifFreeSavedImages reads.
    frames.SavedImages = recorder->file->SavedImages;
    frames.ImageCount = recorder->file->ImageCount;
    ColorMapObject* palette = recorder->file->SColorMap;
    // The bytes reach the recording's buffer here, through Gif_WriteToBuffer.
    const bool written = host::ImageCodecs().EGifSpew(recorder->file) == GIF_OK;
    host::ImageCodecs().GifFreeSavedImages(&frames);
    if (written)
        host::ImageCodecs().GifFreeMapObject(palette);
    if (!written) {
        // On failure the buffer goes too, so a caller that gets -1 has nothing to delete.
        DeleteIBuffer(recorder->buffer);
        return -1;
    }
    // The buffer now belongs to the caller: gif_save deletes it after saving, gif_save_buffer
    // hands it to the script.
    return recorder->buffer;
}

void F_GifSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const int32_t buffer = Finish(KKGetInt32(args, 0));
    if (buffer < 0)
        return;
    IBuffer* bytes = GetIBuffer(buffer);
    const bool saved = bytes != nullptr && bytes->Save(KKGetString(args, 1), 0, -1);
    // Deleted whether or not the save worked. The recording is already finished, so a failed save
    // can't be repeated with the same id.
    DeleteIBuffer(buffer);
    if (saved)
        RValue_SetNumber(result, 0.0);
}

void F_GifSaveBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, Finish(KKGetInt32(args, 0)));
}
} // namespace

// Ends each open recording through Finish, so frames, palette and encoder are released the same
// way as in a save, and then drops the bytes. Free slots answer -1 and are passed over. The table
// keeps its length, with each slot null.
void Gif_DiscardOpenRecordings()
{
    for (size_t id = 0; id < s_recorders.size(); ++id) {
        const int32_t buffer = Finish(static_cast<int32_t>(id));
        if (buffer >= 0)
            DeleteIBuffer(buffer);
    }
}

void InitMiscGifFunctions()
{
    Function_Add("gif_add_surface", F_GifAddSurface, 3);
    Function_Add("gif_save", F_GifSave, 2);
    Function_Add("gif_save_buffer", F_GifSaveBuffer, 1);
    Function_Add("gif_open", F_GifOpen, -1);
}
