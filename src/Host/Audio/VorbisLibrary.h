#pragma once
// Ogg Vorbis decoding stands on libvorbisfile (and libvorbis and libogg under it), loaded with its
// module, zorvane_vorbis.so, when the first Ogg stream is opened (Host/Os/OptionalModule.h), so that
// a game without Ogg sounds never loads them. The module's table holds the vorbisfile functions the
// sound area calls, with their own signatures; vorbisfile's header still gives the types.

#include <vorbis/vorbisfile.h>

#include <string>

#define ZV_VORBIS_FUNCTIONS(X)                                                                                         \
    X(clear) X(info) X(open_callbacks) X(pcm_seek) X(pcm_tell) X(pcm_total) X(raw_seek) X(read) X(time_seek)

namespace host {
struct VorbisFunctions {
#define ZV_VORBIS_MEMBER(name) decltype(&::ov_##name) name;
    ZV_VORBIS_FUNCTIONS(ZV_VORBIS_MEMBER)
#undef ZV_VORBIS_MEMBER
};

// vorbisfile's functions, the module loaded on the first call; null with the reason in *error when
// it cannot be loaded. Safe to call from any thread.
const VorbisFunctions* VorbisLoad(std::string* error = nullptr);
// vorbisfile's functions for code past a successful VorbisLoad (a stream that was opened).
const VorbisFunctions& Vorbis();
} // namespace host

// The Vorbis module's one export.
extern "C" const host::VorbisFunctions* ZorvaneVorbisModule();
