#pragma once
// Shared pieces of the error and exception tests: an instruction list with labels, code records
// with optional debug info and source text, the try/throw internals and test built-ins registered
// by name, and a fixture with a global object, a self struct and a script table.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "Files/Code/VM_Value.h"
#include "Platform/MemoryManager.h"
#include "VM_CodeOwner.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace errtest {
inline uint32_t Word(uint32_t opcode, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t imm = 0)
{
    return opcode << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (imm & 0xFFFF);
}

// Built-in ids by name, registered on first use.
inline int32_t BuiltinId(const char* name, BuiltinFunction function, int32_t argc)
{
    int32_t id = -1;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        if (std::strcmp(g_BuiltinFunctions.records[i].name, name) == 0)
            return i;
    Function_Add(name, function, argc);
    Function_Find(name, &id);
    return id;
}

inline int32_t ThrowId()
{
    return BuiltinId("@@throw@@", F_JS_Throw, 1);
}
inline int32_t HookId()
{
    return BuiltinId("@@try_hook@@", F_JS_TryHook, 2);
}
inline int32_t UnhookId()
{
    return BuiltinId("@@try_unhook@@", F_JS_TryUnhook, 0);
}
inline int32_t FinishCatchId()
{
    return BuiltinId("@@finish_catch@@", F_JS_FinishCatch, 0);
}
inline int32_t FinishFinallyId()
{
    return BuiltinId("@@finish_finally@@", F_JS_FinishFinally, 0);
}

// An instruction list with forward labels; offsets are in bytes.
struct Asm {
    std::vector<uint32_t> words;

    Asm& Add(uint32_t w)
    {
        words.push_back(w);
        return *this;
    }
    int32_t Here() const { return static_cast<int32_t>(words.size() * 4); }
    // push.i then conv.i.v: a number value.
    Asm& Number(int32_t v) { return Add(Word(0x84, 2, 0, uint32_t(v))).Add(Word(0x07, 2, 5)); }
    Asm& Call(int32_t id, int32_t argc) { return Add(Word(0xD9, 2, 0, uint32_t(argc))).Add(uint32_t(id)); }
    Asm& Popz() { return Add(Word(0x9E, 5)); }
    Asm& Ret() { return Add(0x9C050000u); }
    Asm& Exit() { return Add(Word(0x9D, 9)); }
    // The try hook with targets to patch later (Target); -1 stays none.
    Asm& Hook(int32_t* catchAt, int32_t* finallyAt)
    {
        *finallyAt = static_cast<int32_t>(words.size());
        Number(-1);
        *catchAt = static_cast<int32_t>(words.size());
        Number(-1);
        return Call(HookId(), 2).Popz();
    }
    // Makes the push.i at the word index push the current offset.
    void Target(int32_t at) { words[size_t(at)] = Word(0x84, 2, 0, uint32_t(Here())); }
    Asm& Throw() { return Call(ThrowId(), 1).Popz(); }
    Asm& Unhook() { return Call(UnhookId(), 0).Popz(); }
    Asm& FinishCatch() { return Call(FinishCatchId(), 0).Popz(); }
    Asm& FinishFinally() { return Call(FinishFinallyId(), 0).Popz(); }
};

inline RValue Undefined()
{
    return VM_MakeValue(KIND_UNDEFINED);
}

inline std::string Text(const RValue& v)
{
    return RValue_Kind(v) == KIND_STRING && v.pRefString != nullptr && v.pRefString->m_pText != nullptr
               ? v.pRefString->m_pText
               : std::string("<not a string>");
}

// The own string property of an object value.
inline std::string Member(const RValue& v, const char* name)
{
    if (RValue_Kind(v) != KIND_OBJECT || v.pObj == nullptr)
        return "<not an object>";
    RValue* cell = v.pObj->FindProperty(name);
    return cell != nullptr ? Text(*cell) : std::string("<absent>");
}

class ErrorsTest : public VMCodeOwner {
protected:
    void SetUp() override
    {
        MakeGlobalAndSelf();
        m_savedHeadless = g_Headless;
        m_savedShow = g_ShowErrorDialogs;
        g_Headless = true;
        g_ErrorFlag = false;
        g_ErrorsSuppressed = false;
        g_ErrorAborted = false;
    }

    void TearDown() override
    {
        FreeCodes();
        RValue_SetUndefined(&g_JSException.pendingValue);
        g_JSException = JSExceptionState{Undefined(), 0, 0, nullptr, nullptr, 0, nullptr, 0};
        FreeGlobalAndSelf();
        g_Headless = m_savedHeadless;
        g_ShowErrorDialogs = m_savedShow;
        g_ErrorFlag = false;
        g_ErrorsSuppressed = false;
        g_ErrorAborted = false;
    }

    // A code record over a copy of the words; with source, debug info maps each {offset,
    // character position} pair.
    CCode* Code(const Asm& a, const char* name, const char* source = nullptr, const std::vector<int32_t>& lines = {})
    {
        auto* code = new CCode(g_CodeTables.codeCount + 1000000);
        auto* buffer = new VMBuffer();
        buffer->size = static_cast<int32_t>(a.words.size() * 4);
        buffer->words = static_cast<uint32_t*>(MemoryManager::Alloc(a.words.size() * 4 + 4, __FILE__, __LINE__, true));
        std::memcpy(buffer->words, a.words.data(), a.words.size() * 4);
        buffer->ownsWords = true;
        delete code->bytecode;
        code->bytecode = buffer;
        code->name = name;
        code->source = source;
        code->locals = 4;
        if (source != nullptr) {
            auto* debug = new VMBuffer();
            debug->size = static_cast<int32_t>(lines.size() * 4);
            debug->words = static_cast<uint32_t*>(MemoryManager::Alloc(lines.size() * 4 + 4, __FILE__, __LINE__, true));
            std::memcpy(debug->words, lines.data(), lines.size() * 4);
            debug->ownsWords = true;
            delete code->lineTable;
            code->lineTable = debug;
        }
        return KeepCode(code);
    }

    // Adds a script; its function id is the result.
    int32_t Script(const Asm& a, const char* name, const char* source = nullptr, const std::vector<int32_t>& lines = {})
    {
        auto* script = new CScript();
        script->m_pCode = Code(a, name, source, lines);
        script->m_pName = name;
        return FUNCTION_SCRIPT_BASE + AddScript(script);
    }

    RValue Run(CCode* code)
    {
        RValue result = Undefined();
        VM_ExecCode(code, self, self, &result, nullptr, 0, nullptr);
        return result;
    }

private:
    bool m_savedHeadless = false;
    bool m_savedShow = false;
};
} // namespace errtest
