#pragma once
// The parts of a saved room record, described once in stored order: the writer, the reader and
// the copy into a running element each walk these, so a field added here is written, read and
// copied alike. A walk names each field with its stored form (S32, F32, U32, Bool: an s32 that is
// true when non-zero, String: a zero-terminated text, Cells: width x height u32 words), a member
// pointer and the field's name in read errors. Records whose running form differs from the saved
// one (the room's settings, a layer's header, a tilemap) are written from a saved form taken from
// the running one.

#include "Files/Buffer/IBuffer.h"
#include "Files/Object/Object_InstanceSave_Reader.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_LayersInternal.h"

#include <string>
#include <vector>

template <typename T> struct RoomSavedFields;

// The room's own settings, at the head of its record.
struct RoomSavedSettings {
    std::string caption;
    int32_t width = 0, height = 0, speed = 0;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = false;
    std::string creationCodeMarker;
};

template <> struct RoomSavedFields<RoomSavedSettings> {
    template <typename Walk> static void Visit(Walk& w)
    {
        using T = RoomSavedSettings;
        w.String(&T::caption, "room caption");
        w.S32(&T::width, "room width");
        w.S32(&T::height, "room height");
        w.S32(&T::speed, "room speed");
        w.Bool(&T::persistent, "room persistent");
        w.U32(&T::colour, "room colour");
        w.Bool(&T::showColour, "room show colour");
        w.String(&T::creationCodeMarker, "room creation code marker");
    }
};

template <> struct RoomSavedFields<LayerSavedHeader> {
    template <typename Walk> static void Visit(Walk& w)
    {
        using T = LayerSavedHeader;
        w.S32(&T::id, "layer id");
        w.String(&T::name, "layer name");
        w.S32(&T::depth, "layer depth");
        for (auto field : {&T::xOffset, &T::yOffset, &T::hSpeed, &T::vSpeed})
            w.F32(field, "layer offsets");
        w.Bool(&T::visible, "layer visible");
        w.Bool(&T::dynamic, "layer dynamic");
        w.S32(&T::beginScript, "layer begin script");
        w.S32(&T::endScript, "layer end script");
        w.S32(&T::effect, "layer effect");
        w.S32(&T::shader, "layer shader");
    }
};

template <> struct RoomSavedFields<LayerSavedState::Tilemap> {
    template <typename Walk> static void Visit(Walk& w)
    {
        using T = LayerSavedState::Tilemap;
        w.S32(&T::tileSet, "tilemap tile set");
        w.String(&T::name, "tilemap name");
        w.F32(&T::x, "tilemap x");
        w.F32(&T::y, "tilemap y");
        w.S32(&T::width, "tilemap width");
        w.S32(&T::height, "tilemap height");
        w.F32(&T::frame, "tilemap frame");
        w.Cells(&T::cells, &T::width, &T::height, "tilemap size", "tilemap cell");
        w.U32(&T::mask, "tilemap mask");
    }
};

template <> struct RoomSavedFields<RoomBackground> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "background";
        w.Bool(&RoomBackground::visible, name);
        w.Bool(&RoomBackground::foreground, name);
        w.S32(&RoomBackground::index, name);
        w.F32(&RoomBackground::x, name);
        w.F32(&RoomBackground::y, name);
        w.Bool(&RoomBackground::htiled, name);
        w.Bool(&RoomBackground::vtiled, name);
        w.F32(&RoomBackground::hspeed, name);
        w.F32(&RoomBackground::vspeed, name);
        w.F32(&RoomBackground::xscale, name);
        w.F32(&RoomBackground::yscale, name);
        w.S32(&RoomBackground::blend, name);
        w.F32(&RoomBackground::alpha, name);
    }
};

// The view rectangle is kept in whole pixels, truncated toward zero.
template <> struct RoomSavedFields<RoomView> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "view";
        w.Bool(&RoomView::visible, name);
        for (auto field : {&RoomView::xview, &RoomView::yview, &RoomView::wview, &RoomView::hview})
            w.S32(field, name);
        for (auto field : {&RoomView::xport, &RoomView::yport, &RoomView::wport, &RoomView::hport})
            w.S32(field, name);
        w.F32(&RoomView::angle, name);
        for (auto field : {&RoomView::hborder, &RoomView::vborder, &RoomView::hspeed, &RoomView::vspeed,
                           &RoomView::object, &RoomView::surfaceId, &RoomView::cameraId})
            w.S32(field, name);
    }
};

template <> struct RoomSavedFields<RoomTile> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "tile";
        w.F32(&RoomTile::x, name);
        w.F32(&RoomTile::y, name);
        for (auto field : {&RoomTile::background, &RoomTile::left, &RoomTile::top, &RoomTile::width, &RoomTile::height})
            w.S32(field, name);
        w.F32(&RoomTile::depth, name);
        w.S32(&RoomTile::id, name);
        w.F32(&RoomTile::xscale, name);
        w.F32(&RoomTile::yscale, name);
        w.S32(&RoomTile::blend, name);
        w.F32(&RoomTile::alpha, name);
        w.Bool(&RoomTile::visible, name);
    }
};

template <> struct RoomSavedFields<CBackGM> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "background element";
        w.Bool(&CBackGM::visible, name);
        w.Bool(&CBackGM::foreground, name);
        w.S32(&CBackGM::index, name);
        w.Bool(&CBackGM::htiled, name);
        w.Bool(&CBackGM::vtiled, name);
        w.F32(&CBackGM::xscale, name);
        w.F32(&CBackGM::yscale, name);
        w.Bool(&CBackGM::stretch, name);
        w.S32(&CBackGM::blend, name);
        w.F32(&CBackGM::alpha, name);
        w.F32(&CBackGM::imageIndex, name);
        w.F32(&CBackGM::imageSpeed, name);
        w.S32(&CBackGM::speedType, name);
    }
};

template <> struct RoomSavedFields<CLayerSpriteElement> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "sprite element";
        w.S32(&CLayerSpriteElement::m_spriteIndex, name);
        w.F32(&CLayerSpriteElement::m_imageSpeed, name);
        w.S32(&CLayerSpriteElement::m_speedType, name);
        w.F32(&CLayerSpriteElement::m_imageScaleX, name);
        w.F32(&CLayerSpriteElement::m_imageScaleY, name);
        w.F32(&CLayerSpriteElement::m_imageAngle, name);
        w.S32(&CLayerSpriteElement::m_imageBlend, name);
        w.F32(&CLayerSpriteElement::m_imageAlpha, name);
        w.F32(&CLayerSpriteElement::m_x, name);
        w.F32(&CLayerSpriteElement::m_y, name);
    }
};

template <> struct RoomSavedFields<CLayerTileElement> {
    template <typename Walk> static void Visit(Walk& w)
    {
        constexpr const char* name = "tile element";
        w.Bool(&CLayerTileElement::m_visible, name);
        w.S32(&CLayerTileElement::m_index, name);
        w.F32(&CLayerTileElement::m_x, name);
        w.F32(&CLayerTileElement::m_y, name);
        w.S32(&CLayerTileElement::m_w, name);
        w.S32(&CLayerTileElement::m_h, name);
        w.F32(&CLayerTileElement::m_xscale, name);
        w.F32(&CLayerTileElement::m_yscale, name);
        w.F32(&CLayerTileElement::m_angle, name);
        w.U32(&CLayerTileElement::m_blend, name);
        w.F32(&CLayerTileElement::m_alpha, name);
        w.S32(&CLayerTileElement::m_xo, name);
        w.S32(&CLayerTileElement::m_yo, name);
    }
};

// Writes one record of T from the object.
template <typename T> class RoomSavedWriter {
public:
    RoomSavedWriter(IBuffer* buffer, const T& object) : m_buffer(buffer), m_object(object) {}
    template <typename M> void S32(M T::*field, const char*)
    {
        m_buffer->WriteNumber(BUFFER_S32, static_cast<int32_t>(m_object.*field));
    }
    template <typename M> void U32(M T::*field, const char*)
    {
        m_buffer->WriteNumber(BUFFER_U32, static_cast<uint32_t>(m_object.*field));
    }
    void F32(float T::*field, const char*) { m_buffer->WriteNumber(BUFFER_F32, m_object.*field); }
    void Bool(bool T::*field, const char*) { m_buffer->WriteNumber(BUFFER_S32, m_object.*field ? 1 : 0); }
    void String(std::string T::*field, const char*) { m_buffer->WriteString((m_object.*field).c_str()); }
    void Cells(std::vector<uint32_t> T::*cells, int32_t T::*, int32_t T::*, const char*, const char*)
    {
        for (uint32_t cell : m_object.*cells)
            m_buffer->WriteNumber(BUFFER_U32, cell);
    }

private:
    IBuffer* m_buffer;
    const T& m_object;
};

// Reads one record of T into the object; a failure stays in the reader for the caller to check.
template <typename T> class RoomSavedReader {
public:
    RoomSavedReader(SaveReader& reader, T& object) : m_reader(reader), m_object(object) {}
    template <typename M> void S32(M T::*field, const char* name)
    {
        int32_t value = 0;
        m_reader.S32(&value, name);
        m_object.*field = static_cast<M>(value);
    }
    template <typename M> void U32(M T::*field, const char* name)
    {
        uint32_t value = 0;
        m_reader.U32(&value, name);
        m_object.*field = static_cast<M>(value);
    }
    void F32(float T::*field, const char* name) { m_reader.F32(&(m_object.*field), name); }
    void Bool(bool T::*field, const char* name) { m_reader.Bool(&(m_object.*field), name); }
    void String(std::string T::*field, const char* name) { m_reader.String(&(m_object.*field), name); }
    // The sizes are read before the cells; a damaged size is refused before anything is allocated.
    void Cells(std::vector<uint32_t> T::*cells, int32_t T::*width, int32_t T::*height, const char* sizeName,
               const char* cellName)
    {
        if (!m_reader.Ok())
            return;
        // The count is compared with the words left, so that no product of the two sizes can overflow.
        const int32_t w = m_object.*width, h = m_object.*height;
        const int64_t count = static_cast<int64_t>(w) * h;
        if (w < 0 || h < 0 || count > m_reader.Remaining() / 4) {
            m_reader.Fail("cell count larger than the record", sizeName);
            return;
        }
        (m_object.*cells).resize(static_cast<size_t>(count));
        for (uint32_t& cell : m_object.*cells)
            m_reader.U32(&cell, cellName);
    }

private:
    SaveReader& m_reader;
    T& m_object;
};

// Copies the saved fields of one T into another, leaving every other field as it is.
template <typename T> class RoomSavedCopy {
public:
    RoomSavedCopy(const T& from, T& to) : m_from(from), m_to(to) {}
    template <typename M> void S32(M T::*field, const char*) { m_to.*field = m_from.*field; }
    template <typename M> void U32(M T::*field, const char*) { m_to.*field = m_from.*field; }
    void F32(float T::*field, const char*) { m_to.*field = m_from.*field; }
    void Bool(bool T::*field, const char*) { m_to.*field = m_from.*field; }

private:
    const T& m_from;
    T& m_to;
};

template <typename T> void RoomSaved_Write(IBuffer* buffer, const T& object)
{
    RoomSavedWriter<T> walk(buffer, object);
    RoomSavedFields<T>::Visit(walk);
}

template <typename T> void RoomSaved_Read(SaveReader& reader, T& object)
{
    RoomSavedReader<T> walk(reader, object);
    RoomSavedFields<T>::Visit(walk);
}

template <typename T> void RoomSaved_Copy(const T& from, T& to)
{
    RoomSavedCopy<T> walk(from, to);
    RoomSavedFields<T>::Visit(walk);
}
