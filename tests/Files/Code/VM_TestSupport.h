#pragma once
// Shared pieces of the interpreter tests: instruction encoders, code records made from words, a
// captured error log and a fixture with a global object, a self struct and a script table.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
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
#include "VM_Asm.h"
#include "VM_CodeOwner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vmrun {
// An empty built-in table for the life of a test fixture, which registers what its code calls; the
// table in force before comes back afterwards.
class ScopedBuiltinTable {
public:
    ScopedBuiltinTable() : m_saved(g_BuiltinFunctions) { g_BuiltinFunctions = {}; }
    ~ScopedBuiltinTable()
    {
        Function_Free();
        g_BuiltinFunctions = m_saved;
    }
    ScopedBuiltinTable(const ScopedBuiltinTable&) = delete;
    ScopedBuiltinTable& operator=(const ScopedBuiltinTable&) = delete;

private:
    BuiltinFunctionTable m_saved;
};

class VMTest : public VMCodeOwner {
protected:
    void SetUp() override
    {
        Errors().clear();
        Fatals().clear();
        m_previousError = KKError_SetHandler(&VMTest::CaptureError);
        m_previousFatal = VM_SetFatalErrorHandler(&VMTest::CaptureFatal);
        g_ErrorFlag = false;
        MakeGlobalAndSelf();
        other = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        other->m_pClassName = "Other";
    }

    void TearDown() override
    {
        FreeCodes();
        KKObjectBase::FreeObject(other, false);
        FreeGlobalAndSelf();
        KKError_SetHandler(m_previousError);
        VM_SetFatalErrorHandler(m_previousFatal);
        g_ErrorFlag = false;
    }

    CCode* Code(const Asm& a, const char* name = "zvl_Test", uint32_t arguments = 0, uint32_t locals = 4)
    {
        return KeepCode(MakeCode(a.words, name, arguments, locals));
    }

    // Adds a script; its id is 100000 + the returned index.
    int32_t Script(const Asm& a, const char* name, uint32_t arguments = 0, uint32_t locals = 4)
    {
        auto* script = new CScript();
        script->m_pCode = Code(a, name, arguments, locals);
        const int32_t index = AddScript(script);
        ++g_ScriptTableVersion;
        return index;
    }

    // Gives the script at index another code record, as reloading the table does.
    void ReplaceScriptCode(int32_t index, const Asm& a, const char* name)
    {
        ScriptAt(index)->m_pCode = Code(a, name);
        ++g_ScriptTableVersion;
    }

    RValue Run(CCode* code, int32_t argc = 0, RValue* args = nullptr)
    {
        RValue result = Undefined();
        VM_ExecCode(code, self, other, &result, nullptr, argc, args);
        return result;
    }

    RValue* Cell(KKObjectBase* object, int32_t slot) { return object->GetOrAddSlot(slot); }

    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static std::vector<std::string>& Fatals()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    KKObjectBase* other = nullptr;

private:
    static void CaptureError(const char* text) { Errors().emplace_back(text); }
    static void CaptureFatal(const char* text) { Fatals().emplace_back(text); }

    KKErrorHandler m_previousError = nullptr;
    VMFatalErrorHandler m_previousFatal = nullptr;
};
} // namespace vmrun
