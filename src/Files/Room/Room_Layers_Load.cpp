// A room's stored layer list in the game file, read once into the room template. Every offset,
// count and size is checked against the file; what does not fit is a load error naming the room.

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_LayersInternal.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// These sizes match the fields read further down: a layer head is twelve 4-byte fields, a property
// three, a tile record twelve with its skipped part, and a sprite or sequence record eleven. The
// fit is checked once for a whole record, so a size has to grow together with its reads.
constexpr uint32_t kLayerHeadBytes = 48;
constexpr uint32_t kPropertyBytes = 12;
constexpr uint32_t kTileRecordBytes = 48;
constexpr uint32_t kSpriteRecordBytes = 44;
constexpr uint32_t kSequenceRecordBytes = 44;

// The numbers are those in the file. A type not listed here still loads as a layer, but without
// elements.
enum StoredLayerType : int32_t {
    STORED_BACKGROUND = 1,
    STORED_INSTANCES = 2,
    STORED_ASSETS = 3,
    STORED_TILEMAP = 4,
    STORED_EFFECT = 6,
};

// Pairs the file with the room that is being loaded, so that each check that fails can name both
// the part and the room.
class RoomLayerReader {
public:
    RoomLayerReader(CRoom* room, const ByteReader& file) : m_room(room), m_file(file) {}

    // The result is false in every case, so a caller can report and leave in one statement.
    bool Fail(const char* what, uint32_t offset)
    {
        Form_LoadError("room %s: the %s at offset %u does not fit the file", RoomName(), what, offset);
        return false;
    }

    // A reader on size bytes at a file offset; false with the load error when they do not fit.
    bool At(uint32_t offset, uint64_t size, const char* what, ByteReader* out)
    {
        // Offset 0 means missing and is an error here, whereas Text accepts it as null. On failure
        // the output reader is left as it was.
        if (offset == 0 || !m_file.Fits(offset, size))
            return Fail(what, offset);
        *out = m_file.At(offset);
        return true;
    }

    // A text of the file (null for offset 0).
    bool Text(uint32_t offset, const char** text, const char* what)
    {
        *text = nullptr;
        if (offset == 0)
            return true;
        // The first test keeps the subtraction from wrapping. The second demands a closing zero
        // inside the file, so later string calls cannot run past its end.
        if (!m_file.Fits(offset, 1) || std::memchr(m_file.Data() + offset, 0, m_file.Size() - offset) == nullptr)
            return Fail(what, offset);
        *text = reinterpret_cast<const char*>(m_file.Data() + offset);
        return true;
    }

    // A list of count record offsets, each record of recordBytes inside the file.
    bool Records(uint32_t offset, uint32_t recordBytes, const char* what, std::vector<ByteReader>* records)
    {
        records->clear();
        ByteReader list;
        if (!At(offset, 4, what, &list))
            return false;
        // A count of 0 or less is an empty list, not an error.
        const int32_t count = list.I32();
        if (count <= 0)
            return true;
        // Dividing what remains avoids a multiplication that could overflow: with 10 bytes left,
        // at most 2 offsets fit.
        if (static_cast<uint64_t>(count) > list.Remaining() / 4)
            return Fail(what, offset);
        for (int32_t i = 0; i < count; ++i) {
            ByteReader record;
            // Checking each record for its full size here lets the callers read its fields without
            // further tests.
            if (!At(list.U32(), recordBytes, what, &record))
                return false;
            records->push_back(record);
        }
        return true;
    }

    const char* RoomName() const { return m_room->m_pName != nullptr ? m_room->m_pName : "<unnamed>"; }

    // Needed just for the name in error texts; the elements go to the room that is passed to the
    // functions below.
    CRoom* m_room;
    ByteReader m_file;
};

// The top byte is the alpha: 0x80FFFFFF gives 128 / 255, about 0.502. Callers keep the lower 24
// bits as the blend colour.
float ColourAlpha(uint32_t colour)
{
    return static_cast<float>(colour >> 24) / 255.0f;
}

// Looks for the ending anywhere in the text and with exact case, so ".PNG" does not match. The
// text must not be null.
bool HasImageValue(const char* text)
{
    return std::strstr(text, ".png") != nullptr || std::strstr(text, ".jpg") != nullptr;
}

// "#" followed by up to 13 hexadecimal characters, read as a u32 whose bytes from the least
// significant up give four floats.
void ParseColour(const char* text, float* out)
{
    // Cleared first, so a text without "#" still leaves four defined values.
    for (int32_t k = 0; k < 4; ++k)
        out[k] = 0.0f;
    if (text[0] != '#')
        return;
    // One byte more than is copied, so the text stays closed even when all 13 characters are used.
    char digits[14] = {};
    std::strncpy(digits, text + 1, sizeof digits - 1);
    // Beyond eight digits the cast keeps the lowest 32 bits. "#FF8040C0" gives 0xC0, 0x40, 0x80
    // and 0xFF in that order, or about 0.753, 0.251, 0.502 and 1.0.
    const auto value = static_cast<uint32_t>(std::strtoull(digits, nullptr, 16));
    for (int32_t k = 0; k < 4; ++k)
        out[k] = static_cast<float>((value >> (8 * k)) & 0xFFu) / 255.0f;
}

// Works in passes: read and check the texts, count the parameters, then fill them. The texts come
// first so that a bad offset returns before anything is allocated. The caller has already checked
// that n properties fit.
bool ReadEffect(RoomLayerReader& r, CLayer* layer, const char* typeName, ByteReader properties, int32_t n,
                bool effectLayer)
{
    struct Property {
        int32_t type;
        uint32_t nameAt;
        const char* name;
        const char* value;
    };
    std::vector<Property> list;
    for (int32_t i = 0; i < n; ++i) {
        // The braces guarantee that the reads run from left to right, which the order of the
        // fields in the file depends on.
        Property p{properties.I32(), properties.U32(), nullptr, nullptr};
        const uint32_t valueAt = properties.U32();
        if (!r.Text(p.nameAt, &p.name, "effect parameter name") || !r.Text(valueAt, &p.value, "effect value"))
            return false;
        list.push_back(p);
    }
    auto* set = new EffectParams();
    set->type = KKStrDup(typeName);
    std::vector<uint32_t> seen;
    for (const Property& p : list) {
        bool repeated = false;
        // Names are compared by file offset, not by text, so entries of one parameter are
        // recognised when they share an offset.
        for (uint32_t at : seen)
            repeated = repeated || at == p.nameAt;
        seen.push_back(p.nameAt);
        if (p.value != nullptr && !HasImageValue(p.value) && !repeated)
            ++set->count;
    }
    set->params = set->count > 0 ? new EffectParam[static_cast<size_t>(set->count)] : nullptr;
    int32_t current = -1;
    uint32_t lastName = 0;
    for (const Property& p : list) {
        if (p.value == nullptr || HasImageValue(p.value))
            continue;
        uint32_t kind = 0;
        int32_t size = 0, step = 0;
        EffectParam::TypeInfo(p.type, &kind, &size, &step);
        // Neighbouring entries with the same name offset add their values to one parameter; a
        // different offset starts the next.
        if (p.nameAt != lastName) {
            // A name met again after another parameter (or with no room left) is not a new one.
            if (current + 1 >= set->count)
                continue;
            ++current;
            lastName = p.nameAt;
            set->params[current].name = p.name != nullptr ? KKStrDup(p.name) : nullptr;
            set->params[current].kind = kind;
        }
        if (current < 0)
            continue; // a first parameter whose name offset is 0 names no parameter
        EffectParam& param = set->params[current];
        // The values of a parameter share one array of one kind, so an entry of another kind, or
        // of a type without values, is left out.
        if (step == 0 || param.kind != kind)
            continue;
        // The new values go behind those already there. With a step of 4, a second colour starts
        // at 4 and brings the count to 8.
        const int32_t first = param.count;
        param.count += step;
        param.values = MemoryManager::ReAlloc(
            param.values, static_cast<size_t>(param.count) * static_cast<size_t>(size), __FILE__, __LINE__);
        // The added part is cleared first, so no slot is left undefined if an entry fills less
        // than its step.
        std::memset(static_cast<uint8_t*>(param.values) + static_cast<size_t>(first) * static_cast<size_t>(size), 0,
                    static_cast<size_t>(step) * static_cast<size_t>(size));
        // The writes rely on TypeInfo: type 1 stores four floats, so its step must cover them, and
        // the remaining types store a pointer to a copied text. A number that cannot be read
        // becomes 0.
        if (p.type == 0)
            static_cast<float*>(param.values)[first] = static_cast<float>(std::strtod(p.value, nullptr));
        else if (p.type == 1)
            ParseColour(p.value, static_cast<float*>(param.values) + first);
        else
            static_cast<char**>(param.values)[first] = KKStrDup(p.value);
    }
    // An effect attached to a layer of another type is limited to that layer.
    set->singleLayerOnly = !effectLayer;
    layer->m_pEffectInfo = set;
    return true;
}

// The stored records carry no element id, so a new one is given here. BuildRoomLayers later copies
// it into the live room.
void AddStoredElement(CRoom* room, CLayer* layer, CLayerElementBase* element)
{
    element->m_id = CLayerManager::NextElementID();
    CLayerManager::AddElementToLayer(room, layer, element, false);
}

// Reads up to three lists, for tiles, sprites and sequences, where offset 0 means that there is no
// such list. Elements added before a failure stay on the layer.
bool ReadAssets(RoomLayerReader& r, CRoom* room, CLayer* layer, ByteReader data)
{
    // As above, the braces fix the order of the three reads.
    const uint32_t lists[3] = {data.U32(), data.U32(), data.U32()};
    std::vector<ByteReader> records;
    if (lists[0] != 0) {
        if (!r.Records(lists[0], kTileRecordBytes, "tile record", &records))
            return false;
        // The reader is copied for each record, because reading moves its position.
        for (ByteReader t : records) {
            CLayerTileElement* e = CLayerManager::GetNewTileElement();
            e->m_x = static_cast<float>(t.I32());
            e->m_y = static_cast<float>(t.I32());
            e->m_index = t.I32();
            e->m_xo = t.I32();
            e->m_yo = t.I32();
            e->m_w = t.I32();
            e->m_h = t.I32();
            // These 8 bytes are not used, but have to be passed over to reach the scales.
            t.Skip(8);
            e->m_xscale = t.F32();
            e->m_yscale = t.F32();
            const uint32_t colour = t.U32();
            e->m_blend = colour & 0xFFFFFFu;
            e->m_alpha = ColourAlpha(colour);
            e->m_visible = true;
            e->m_angle = 0.0f;
            AddStoredElement(room, layer, e);
        }
    }
    if (lists[1] != 0) {
        if (!r.Records(lists[1], kSpriteRecordBytes, "sprite record", &records))
            return false;
        for (ByteReader s : records) {
            const char* name = nullptr;
            // The name is checked before an element is requested, so a failure does not leave one
            // without a layer.
            if (!r.Text(s.U32(), &name, "sprite name"))
                return false;
            CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
            e->m_pName = name;
            e->m_spriteIndex = s.I32();
            e->m_x = static_cast<float>(s.I32());
            e->m_y = static_cast<float>(s.I32());
            e->m_imageScaleX = s.F32();
            e->m_imageScaleY = s.F32();
            const uint32_t colour = s.U32();
            e->m_imageBlend = colour & 0xFFFFFFu;
            e->m_imageAlpha = ColourAlpha(colour);
            e->m_imageSpeed = s.F32();
            e->m_speedType = s.I32();
            e->m_imageIndex = s.F32();
            // One stored value sets both the image index and the starting position.
            e->m_sequencePos = e->m_imageIndex;
            e->m_imageAngle = s.F32();
            AddStoredElement(room, layer, e);
        }
    }
    if (lists[2] != 0) {
        if (!r.Records(lists[2], kSequenceRecordBytes, "sequence record", &records))
            return false;
        // Same layout idea as for sprites: the name first, whole-number positions, and a colour
        // split into blend and alpha.
        for (ByteReader s : records) {
            const char* name = nullptr;
            if (!r.Text(s.U32(), &name, "sequence name"))
                return false;
            CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
            e->m_pName = name;
            e->m_sequenceIndex = s.I32();
            e->m_x = static_cast<float>(s.I32());
            e->m_y = static_cast<float>(s.I32());
            e->m_scaleX = s.F32();
            e->m_scaleY = s.F32();
            const uint32_t colour = s.U32();
            e->m_blend = colour & 0xFFFFFFu;
            e->m_alpha = ColourAlpha(colour);
            e->m_speedScale = s.F32();
            e->m_speedType = s.I32();
            e->m_headPosition = s.F32();
            e->m_angle = s.F32();
            AddStoredElement(room, layer, e);
        }
    }
    return true;
}

// Reads the part that follows the properties and differs by layer type. The layer must already be
// in the room, because elements are added to it as they are read.
bool ReadTypeData(RoomLayerReader& r, CRoom* room, CLayer* layer, int32_t type, uint32_t at)
{
    ByteReader data;
    switch (type) {
    case STORED_BACKGROUND: {
        if (!r.At(at, 40, "background layer data", &data))
            return false;
        auto* e = CLayerManager::GetNewBackgroundElement();
        auto* b = new CBackGM();
        b->visible = data.U32() != 0;
        b->foreground = data.U32() != 0;
        b->index = data.I32();
        b->htiled = data.U32() != 0;
        b->vtiled = data.U32() != 0;
        b->stretch = data.U32() != 0;
        const uint32_t colour = data.U32();
        b->blend = colour & 0xFFFFFFu;
        b->alpha = ColourAlpha(colour);
        b->imageIndex = data.F32();
        b->imageSpeed = data.F32();
        b->speedType = data.I32();
        e->m_pBackground = b;
        // The record has no name of its own, so the element shares the layer's.
        e->m_pName = layer->m_pName;
        AddStoredElement(room, layer, e);
        return true;
    }
    case STORED_INSTANCES: {
        if (!r.At(at, 4, "instance layer data", &data))
            return false;
        const int32_t count = data.I32();
        // Unlike in Records, a negative count is an error here.
        if (count < 0 || static_cast<uint64_t>(count) > data.Remaining() / 4)
            return r.Fail("instance id list", at);
        for (int32_t i = 0; i < count; ++i) {
            CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
            // The file lists just instance ids; RoomStart links the elements to the room.
            e->m_instanceID = data.I32();
            AddStoredElement(room, layer, e);
        }
        return true;
    }
    case STORED_ASSETS:
        return r.At(at, 12, "asset layer data", &data) && ReadAssets(r, room, layer, data);
    case STORED_TILEMAP: {
        if (!r.At(at, 12, "tilemap layer data", &data))
            return false;
        const int32_t tileSet = data.I32();
        const int32_t width = data.I32();
        const int32_t height = data.I32();
        // Without a tile set there is no tilemap element, and the size is not looked at.
        if (tileSet < 0)
            return true;
        // Negative sides count as 0 so that the product cannot wrap to a huge number; the next
        // test still refuses them. A 100 x 50 map is 5000 cells and needs 20000 bytes.
        const uint64_t cells =
            static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(height < 0 ? 0 : height);
        if (width < 0 || height < 0 || cells > data.Remaining() / 4)
            return r.Fail("tilemap cells", at);
        auto* e = CLayerManager::GetNewTilemapElement();
        e->m_backgroundIndex = tileSet;
        e->m_mapWidth = width;
        e->m_mapHeight = height;
        e->m_pName = layer->m_pName;
        const uint8_t* bytes = data.Bytes(static_cast<size_t>(cells) * 4);
        if (cells == 0) {
            e->m_pTiles = nullptr;
        } else if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint32_t) == 0) {
            // Used in place: the live copy made at room start owns its own cells.
            e->m_pTiles = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(bytes));
        } else {
            // Cells that are not aligned for uint32_t cannot be used in place. This block lies
            // outside the file, so Layer_IsGameData tells the two cases apart when cells are to be
            // freed.
            e->m_pTiles =
                static_cast<uint32_t*>(MemoryManager::Alloc(static_cast<size_t>(cells) * 4, __FILE__, __LINE__, false));
            std::memcpy(e->m_pTiles, bytes, static_cast<size_t>(cells) * 4);
        }
        AddStoredElement(room, layer, e);
        return true;
    }
    // Effect layers end up here too: their settings were read with the properties.
    default:
        return true;
    }
}
} // namespace

// Loads each stored layer in file order: head, properties, optional effect, then the data for its
// type. No list, or an empty one, is a success. After a failure the layers read so far remain in
// the room.
bool CLayerManager::LoadRoomLayers(const ByteReader& file, CRoom* room, uint32_t listOffset)
{
    if (room == nullptr || listOffset == 0 || room->m_pLayers == nullptr)
        return true;
    // Comes before any name or cell is taken from the file, because Layer_IsGameData answers for
    // the file registered here.
    Layer_KeepGameData(file);
    RoomLayerReader r(room, file);
    ByteReader list;
    if (!r.At(listOffset, 4, "layer list", &list))
        return false;
    const int32_t count = list.I32();
    if (count <= 0)
        return true;
    if (static_cast<uint64_t>(count) > list.Remaining() / 4)
        return r.Fail("layer list", listOffset);
    if (!PoolsReady())
        InitPools();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = list.U32();
        ByteReader head;
        if (!r.At(at, kLayerHeadBytes, "layer record", &head))
            return false;
        const char* name = nullptr;
        if (!r.Text(head.U32(), &name, "layer name"))
            return false;
        CLayer* layer = GetNewLayer();
        // The name points into the file and is not to be written to or freed, although the field
        // is not const.
        layer->m_pName = const_cast<char*>(name);
        layer->m_id = head.I32();
        // Needed just while loading; the layer does not keep it.
        const int32_t type = head.I32();
        layer->m_depth = head.I32();
        layer->m_xoffset = head.F32();
        layer->m_yoffset = head.F32();
        layer->m_hspeed = head.F32();
        layer->m_vspeed = head.F32();
        layer->m_visible = head.U32() != 0;
        layer->m_effectEnabled = layer->m_effectToBeEnabled = head.U32() != 0;
        const uint32_t effectAt = head.U32();
        const int32_t properties = head.I32();
        // The layer joins the room first, so that a failure below leaves nothing unowned.
        InsertLayer(room, layer);
        Layer_RaiseLayerIDBase(layer->m_id);
        ByteReader props;
        // A negative count is caught first, since the cast would turn it into a huge size. At
        // reports its own error, so the second case returns plain false.
        if (properties < 0 || !r.At(at + kLayerHeadBytes, static_cast<uint64_t>(properties) * kPropertyBytes,
                                    "effect properties", &props))
            return properties < 0 ? r.Fail("effect property list", at) : false;
        // Without an effect the properties are ignored, but their bytes still count in the
        // position worked out below.
        if (effectAt != 0) {
            const char* effectType = nullptr;
            if (!r.Text(effectAt, &effectType, "effect type") ||
                !ReadEffect(r, layer, effectType, props, properties, type == STORED_EFFECT))
                return false;
        }
        // Worked out in 64 bits and then limited to what an offset can hold. A layer at 1000 with
        // 2 properties has its type data at 1000 + 48 + 24 = 1072.
        const uint64_t dataAt =
            uint64_t{at} + kLayerHeadBytes + uint64_t{kPropertyBytes} * static_cast<uint64_t>(properties);
        if (dataAt > UINT32_MAX)
            return r.Fail("layer type data", at);
        if (!ReadTypeData(r, room, layer, type, static_cast<uint32_t>(dataAt)))
            return false;
    }
    return true;
}
