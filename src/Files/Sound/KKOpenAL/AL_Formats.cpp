#include "Files/Sound/KKOpenAL/AL_Constants.h"

namespace {
struct FormatInfo {
    ALenum format;
    uint32_t bytes;
    uint32_t channels;
};

constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},         {AL_FORMAT_MONO16, 2, 1},
    {AL_FORMAT_STEREO8, 1, 2},       {AL_FORMAT_STEREO16, 2, 2},
    {AL_FORMAT_MONO_FLOAT32, 4, 1},  {AL_FORMAT_STEREO_FLOAT32, 4, 2},
    {AL_FORMAT_MONO_DOUBLE_EXT, 8, 1}, {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2},
    {AL_FORMAT_QUAD8_LOKI, 1, 4},    {AL_FORMAT_QUAD16_LOKI, 2, 4},
    {AL_FORMAT_QUAD8, 1, 4},         {AL_FORMAT_QUAD16, 2, 4},
    {AL_FORMAT_QUAD32, 4, 4},        {AL_FORMAT_51CHN8, 1, 6},
    {AL_FORMAT_51CHN16, 2, 6},       {AL_FORMAT_51CHN32, 4, 6},
    {AL_FORMAT_61CHN8, 1, 7},        {AL_FORMAT_61CHN16, 2, 7},
    {AL_FORMAT_61CHN32, 4, 7},       {AL_FORMAT_71CHN8, 1, 8},
    {AL_FORMAT_71CHN16, 2, 8},       {AL_FORMAT_71CHN32, 4, 8},
};

const FormatInfo* Find(ALenum format)
{
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}
} // namespace

uint32_t FormatBytes(ALenum format)
{
    const FormatInfo* info = Find(format);
    return info != nullptr ? info->bytes : 0;
}

uint32_t FormatChannels(ALenum format)
{
    const FormatInfo* info = Find(format);
    return info != nullptr ? info->channels : 0;
}
