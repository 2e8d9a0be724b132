#include "Files/Sprite/Sprite_Main.h"

#include "Files/Sprite/Sprite_Class.h"
#include "Files/Runner/Runner_Form.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
constexpr int32_t kNameMapCapacity = 128;
const char kUndefinedName[] = "<undefined>";

// Records and name copies (tracked allocator) by index; both null for an empty slot.
std::vector<CSprite*> s_sprites;
std::vector<char*> s_names;
// Names map to indices. Keys are the table's name copies; lookups compare the texts, so two names
// with the same hash never find each other's sprite.
CHashMap<const char*, int32_t>* s_nameMap = nullptr;

CHashMap<const char*, int32_t>& NameMap()
{
    if (s_nameMap == nullptr)
        s_nameMap = new CHashMap<const char*, int32_t>(kNameMapCapacity);
    return *s_nameMap;
}

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    std::memcpy(copy, name, length);
    return copy;
}

void Store(int32_t index, CSprite* sprite, char* name)
{
    const auto at = static_cast<size_t>(index);
    MemoryManager::Free(s_names[at]);
    delete s_sprites[at];
    s_sprites[at] = sprite;
    s_names[at] = name;
    if (sprite != nullptr) {
        sprite->m_index = index;
        sprite->m_name = name;
    }
    if (name != nullptr)
        NameMap().Insert(name, index);
}
} // namespace

void Sprite_DeleteAll()
{
    for (CSprite* sprite : s_sprites)
        delete sprite;
    s_sprites.clear();
}

void Sprite_Init()
{
    Sprite_DeleteAll();
    for (char* name : s_names)
        MemoryManager::Free(name);
    s_names.clear();
    NameMap().Init(NameMap().Capacity());
}

bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    ByteReader r(body, length);
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the sprite count does not fit the chunk of %u bytes", length);
        return false;
    }
    Sprite_Init();
    s_sprites.assign(count, nullptr);
    s_names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = r.U32();
        if (offset == 0)
            continue;
        auto* sprite = new CSprite();
        if (!sprite->LoadFromChunk(offset)) {
            delete sprite;
            return false;
        }
        Store(static_cast<int32_t>(i), sprite, CopyName(Form_File().CStringAt(Form_File().At(offset).U32())));
    }
    return true;
}

void Sprite_InitTextures()
{
    for (CSprite* sprite : s_sprites)
        if (sprite != nullptr)
            sprite->CreateTextures();
}

void Sprite_FreeAllTextures()
{
    for (CSprite* sprite : s_sprites)
        if (sprite != nullptr)
            sprite->FreeTextures();
}

void Sprite_Free()
{
    for (char* name : s_names)
        MemoryManager::Free(name);
    s_names.clear();
    Sprite_FreeAllTextures();
    Sprite_DeleteAll();
    delete s_nameMap;
    s_nameMap = nullptr;
}

int32_t Sprite_Number()
{
    return static_cast<int32_t>(s_sprites.size());
}

int32_t Sprite_CountUsed()
{
    int32_t used = 0;
    for (const CSprite* sprite : s_sprites)
        used += sprite != nullptr ? 1 : 0;
    return used;
}

CSprite* Sprite_Data(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_sprites.size())
        return nullptr;
    return s_sprites[static_cast<size_t>(index)];
}

bool Sprite_Exists(int32_t index)
{
    return Sprite_Data(index) != nullptr;
}

const char* Sprite_GetName(int32_t index)
{
    if (Sprite_Data(index) == nullptr)
        return kUndefinedName;
    const char* name = s_names[static_cast<size_t>(index)];
    return name != nullptr ? name : kUndefinedName;
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr || s_nameMap == nullptr)
        return -1;
    const auto* element = s_nameMap->Find(name);
    return element != nullptr ? element->value : -1;
}
