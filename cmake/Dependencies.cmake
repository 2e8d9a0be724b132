find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Image readers and writers, and the bzip2-packed texture pages.
find_package(BZip2 REQUIRED)
find_package(GIF 5 REQUIRED)
find_package(JPEG REQUIRED)
# Archive extraction.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Game shaders: compiled Direct3D bytecode to SPIR-V, and SPIR-V to GLSL.
pkg_check_modules(VKD3D_SHADER REQUIRED IMPORTED_TARGET libvkd3d-shader)
pkg_check_modules(SPIRV_CROSS REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
# HTTP requests of the scripts (src/Host/Http).
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Fonts made at run time, and the rendering of the built-in fonts and test fonts at build time.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# The monospaced faces the built-in fonts are rendered from (Debian fonts-dejavu-core).
find_file(ZV_BUILTIN_FONT_FILE DejaVuSansMono-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_DEFAULT_PATH)
find_file(ZV_DEBUG_FONT_FILE DejaVuSansMono.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_DEFAULT_PATH)
# TLS for the WebSocket client's wss connections.
find_package(OpenSSL REQUIRED)
# Video playback: GStreamer's playbin decoding into application sinks.
pkg_check_modules(GSTREAMER REQUIRED IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0)
