#pragma once
// Scripts whose code records have an index and flags but no bytecode, put in the script table one
// after another; Clear empties the table and frees them.

#include "Files/Code/Code_Code.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BodilessScripts {
public:
    CScript* Add(const char* name, int32_t codeIndex, uint32_t codeFlags)
    {
        auto* script = new CScript();
        script->m_pName = name;
        script->m_pCode = new CCode(codeIndex);
        script->m_pCode->flags = codeFlags;
        m_scripts.push_back(script);
        g_ppScripts = m_scripts.data();
        g_ScriptCount = int32_t(m_scripts.size());
        return script;
    }
    CScript* At(size_t index) const { return m_scripts[index]; }
    void Clear()
    {
        g_ppScripts = nullptr;
        g_ScriptCount = 0;
        for (CScript* script : m_scripts) {
            delete script->m_pCode;
            delete script;
        }
        m_scripts.clear();
    }

private:
    std::vector<CScript*> m_scripts;
};
