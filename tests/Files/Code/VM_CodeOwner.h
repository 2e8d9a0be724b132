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
#include "VM_GlobalAndSelf.h"

#include <gtest/gtest.h>

#include <vector>

class VMCodeOwner : public ::testing::Test {
protected:
    void MakeGlobalAndSelf()
    {
        m_globalAndSelf.Make();
        self = m_globalAndSelf.self;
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
    void FreeGlobalAndSelf() { m_globalAndSelf.Free(); }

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
    GlobalAndSelf m_globalAndSelf;
    std::vector<CCode*> m_codes;
    std::vector<CScript*> m_scripts;
};
