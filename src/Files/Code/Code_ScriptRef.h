#pragma once
// Function and method objects: script functions, native functions and bound methods as values.

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"

#include <cstdint>

class CCode;
class CInstance;

// A call handler: native function taking pointers to its arguments (self, other, result, count, list).
using MethodCallHandler = void (*)(KKObjectBase* self, KKObjectBase* other, RValue* result, int32_t argc,
                                   RValue** args);
// How "new" with the object makes its result.
using MethodConstructHandler = void (*)(RValue* result);

class CScriptRef : public KKObjectBase {
public:
    CScriptRef(uint32_t inlineSlotCount, uint32_t defaultKind);
    ~CScriptRef() override;

    // The base mark, then the captured value, the bound self and the static prototype.
    bool Mark(uint32_t* liveBitmap, int32_t bitmapBits) override;

    CCode* m_pCode = nullptr;                          // null for a native function
    BuiltinFunction m_pNativeFunction = nullptr;       // null for a script function
    int32_t m_nativeArgumentCount = FUNCTION_ANY_ARGS; // the native function's registered count
    int64_t m_functionIndex = 0;
    RValue m_capturedValue;                     // unset; an object here becomes the call's scope
    RValue m_boundSelf;                         // unset; an object here is the self of calls
    KKObjectBase* m_pStaticPrototype = nullptr; // prototype of the structs the function constructs
    MethodCallHandler m_pCallHandler = nullptr;
    MethodConstructHandler m_pConstructHandler = nullptr;
    const char* m_pName = nullptr;
};

// The shared prototype of method objects: a "[[Method]]" struct with a "toString", made on first
// use and kept alive by the global object container.
KKObjectBase* GetScriptRefPrototype();
// "toString" of method objects: "function " followed by the function's name.
void CScriptRef_ToText(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
