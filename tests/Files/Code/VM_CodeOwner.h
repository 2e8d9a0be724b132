#pragma once
// What the interpreter fixtures set up alike: eight local slots, a fresh global object and a
// "Self" struct, and the code records and scripts a test makes; all freed, and the globals put
// back, at the end.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Context.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <vector>

class VMCodeOwner : public ::testing::Test {
protected:
    void MakeGlobalAndSelf()
    {
        m_savedSlotCount = g_LocalsSlotCount;
        g_LocalsSlotCount = 8;
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        self->m_pClassName = "Self";
    }
    // Leaves every context and frees the codes and scripts; the script table is emptied.
    void FreeCodes()
    {
        PopContextStack(GetContextStackDepth());
        for (CCode* code : m_codes)
            delete code;
        for (CScript* script : m_scripts)
            delete script;
        g_ppScripts = nullptr;
        g_ScriptCount = 0;
    }
    void FreeGlobalAndSelf()
    {
        KKObjectBase::FreeObject(self, false);
        KKObjectBase::FreeObject(g_pGlobalObject, false);
        g_pGlobalObject = m_savedGlobal;
        g_LocalsSlotCount = m_savedSlotCount;
    }

    CCode* KeepCode(CCode* code)
    {
        m_codes.push_back(code);
        return code;
    }
    // Puts the script at the end of the script table; its index there is the result.
    int32_t AddScript(CScript* script)
    {
        m_scripts.push_back(script);
        g_ppScripts = m_scripts.data();
        g_ScriptCount = static_cast<int32_t>(m_scripts.size());
        return g_ScriptCount - 1;
    }
    CScript* ScriptAt(int32_t index) { return m_scripts[static_cast<size_t>(index)]; }

    KKObjectBase* self = nullptr;

private:
    KKObjectBase* m_savedGlobal = nullptr;
    int32_t m_savedSlotCount = 0;
    std::vector<CCode*> m_codes;
    std::vector<CScript*> m_scripts;
};
