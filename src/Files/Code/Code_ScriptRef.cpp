/*
 * Gives functions and methods their object form: a collector-registered object with one prototype
 * shared by all of them. The constructor fetches that prototype, which the first request builds
 * and caches, so making the very first method object also makes the prototype and its "toString".
 * Marking and destruction extend the base class with the captured value and the bound self held
 * here.
 */
#include "Files/Code/Code_ScriptRef.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Marks.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_WriteBarrier.h"

#include <string>

namespace {
KKObjectBase* g_pScriptRefPrototype = nullptr;

void SetUnset(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = KIND_UNSET;
}
} // namespace

CScriptRef::CScriptRef(uint32_t inlineSlotCount, uint32_t defaultKind) : KKObjectBase(inlineSlotCount, defaultKind)
{
    SetUnset(&m_capturedValue);
    SetUnset(&m_boundSelf);
    m_pPrototype = GetScriptRefPrototype();
    GC_RegisterObject(this);
    GCWriteBarrier(this, m_pPrototype);
    // The base starts out as a struct. This kind makes KKObjectBase::FreeObject delete the object,
    // and so run the destructor below, where a struct would go to a free pool.
    m_objectKind = OBJECT_KIND_METHOD;
}

CScriptRef::~CScriptRef()
{
    RValue_Free(&m_capturedValue);
    RValue_Free(&m_boundSelf);
}

bool CScriptRef::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // When the base reports false, the references held here are not visited either.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    GC_MarkRValue(&m_capturedValue);
    GC_MarkRValue(&m_boundSelf);
    GC_PushMarkStack(m_pStaticPrototype, false);
    return true;
}

KKObjectBase* GetScriptRefPrototype()
{
    if (g_pScriptRefPrototype != nullptr)
        return g_pScriptRefPrototype;
    KKObjectBase* prototype = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    prototype->m_flags |= OBJECT_FLAG_LIVE;
    prototype->m_pPrototype = nullptr;
    prototype->m_pClassName = "[[Method]]";
    // Cached before its "toString" is made: that function object is itself a method object.
    g_pScriptRefPrototype = prototype;
    prototype->AddObject("toString", JS_CreateFunctionObject(CScriptRef_ToText, 0, false),
                         RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    prototype->m_pGetOwnProperty = JS_GetOwnPropertyDefault;
    AddGlobalObjectReference(prototype);
    return prototype;
}

void CScriptRef_ToText(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    auto* object = reinterpret_cast<KKObjectBase*>(self);
    std::string text = "function ";
    // Any other self, null included, gives "function " with no name after it.
    if (object != nullptr && object->m_objectKind == OBJECT_KIND_METHOD) {
        const char* name = static_cast<CScriptRef*>(object)->m_pName;
        text += name != nullptr ? name : "";
    }
    KKSetString(result, text.c_str());
}
