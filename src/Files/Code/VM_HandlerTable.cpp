// The handler table of the instruction set: entry i serves every opcode whose low five bits are i.
#include "Files/Code/VM_Exec.h"

const VMHandler g_VMHandlers[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI,   DoPop,    DoDup, DoConv, DoMul,     DoDiv,     DoRem,
    DoMod,  DoAdd,       DoSub,        DoAnd,         DoOr,      DoXor,    DoNeg, DoNot,  DoShl,     DoShr,     DoSet,
    DoB,    DoBT,        DoBF,         DoCall,        DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};
