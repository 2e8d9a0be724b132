#pragma once
// Where images lie on their texture pages: texture values of sprite frames and the texture
// coordinates of a texture value (texture_get_uvs, sprite_get_texture, sprite_get_uvs, and the tile-set
// pair tileset_get_texture and tileset_get_uvs that the layer built-ins register).

#include <cstdint>

class CInstance;
struct RValue;

void F_TextureGetUvs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetTexture(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetUvs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetTexture(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetUvs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
