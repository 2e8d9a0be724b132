#pragma once
// A VM test whose self holds a string (self.x) and an array (self.y), each with one reference, so
// tests can push them on the value stack and check that every extra reference is given back.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_String.h"
#include "VM_TestSupport.h"

class VMHeldValues : public vmrun::VMTest {
protected:
    // The self variables that hold them.
    static constexpr int32_t X = 100001;
    static constexpr int32_t Y = 100002;

    void SetUp() override
    {
        VMTest::SetUp();
        KKSetString(Cell(self, X), "held by self.x");
        text = Cell(self, X)->pRefString;
        array = CreateArray(); // the cell's reference
        RValue* cell = Cell(self, Y);
        cell->pArray = array;
        cell->flags = 0;
        cell->kind = KIND_ARRAY;
    }

    RefString* text = nullptr;
    RefDynamicArrayOfRValue* array = nullptr;
};
