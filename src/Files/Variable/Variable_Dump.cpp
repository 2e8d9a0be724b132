/*
 * Prints a script value by switching on its kind and recursing into arrays element by element.
 * Each array being printed adds a DumpPath link that points to the enclosing one, so the chain
 * lists the arrays currently open and keeps a self-containing array from recursing without end.
 */
#include "Files/Variable/Variable_Dump.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_String.h"
#include "Files/Code/Code_Value.h"

#include <cinttypes>
#include <cmath>

namespace {

constexpr int32_t kShownElements = 30;

// The arrays being written, outermost first: an array met again inside itself is not entered.
struct DumpPath {
    const RefDynamicArrayOfRValue* array;
    const DumpPath* outer;

    bool Holds(const RefDynamicArrayOfRValue* a) const
    {
        // Compares by address, from the innermost array outwards. An array that occurs twice side
        // by side is printed both times, as only enclosing arrays are on the chain.
        for (const DumpPath* p = this; p != nullptr; p = p->outer) {
            if (p->array == a)
                return true;
        }
        return false;
    }
};

void DumpNumber(tagIConsole* console, double v)
{
    // A fraction prints with six decimals, 2.5 as 2.500000. NaN differs from itself and also comes
    // here, while an infinity equals its own rint and falls through to the last branch.
    if (v != std::rint(v)) {
        console->Output("%f", v);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
        console->Output("%d", static_cast<int32_t>(v));
    } else {
        // Whole numbers past 32 bits keep their digits rather than a truncation's garbage.
        console->Output("%.0f", v);
    }
}

void Dump(tagIConsole* console, const RValue* value, const DumpPath* path);

void DumpArray(tagIConsole* console, RefDynamicArrayOfRValue* array, const DumpPath* path)
{
    console->Output("{ ");
    if (array != nullptr && (path == nullptr || !path->Holds(array))) {
        // Lives in this stack frame, so the link is valid just for the element calls below.
        const DumpPath inner{array, path};
        const int32_t length = array->GetLength();
        const int32_t shown = length < kShownElements ? length : kShownElements;
        for (int32_t i = 0; i < shown; ++i) {
            if (i > 0)
                console->Output(" ,");
            Dump(console, array->GetItem(i), &inner);
        }
        if (length > kShownElements)
            console->Output(" ... ");
    } else if (array != nullptr) {
        console->Output(" ... ");
    }
    console->Output(" }");
}

void Dump(tagIConsole* console, const RValue* value, const DumpPath* path)
{
    switch (RValue_Kind(*value)) {
    case KIND_UNSET:
        console->Output("unset");
        break;
    case KIND_NUMBER:
        DumpNumber(console, value->val);
        break;
    case KIND_BOOL:
        console->Output(value->val == 0.0 ? "false" : "true");
        break;
    case KIND_STRING: {
        const char* text = value->pRefString != nullptr ? value->pRefString->m_pText : nullptr;
        console->Output("\"%s\"", text != nullptr ? text : "(null)");
        break;
    }
    case KIND_ARRAY:
        DumpArray(console, value->pArray, path);
        break;
    case KIND_PTR:
        console->Output("%p", value->ptr);
        break;
    case KIND_OBJECT:
        console->Output("[[Object %p]]", static_cast<void*>(value->pObj));
        break;
    // A reference prints as its bare 32-bit number, so the output does not tell it from an int32.
    case KIND_INT32:
    case KIND_REF:
        console->Output("%d", value->v32);
        break;
    case KIND_INT64:
        console->Output("%" PRId64, value->v64);
        break;
    case KIND_UNDEFINED:
        console->Output("undefined");
        break;
    case KIND_ITERATOR:
        console->Output("iterator");
        break;
    default:
        console->Output("UNKNOWN TYPE!!!");
        break;
    }
}

} // namespace

void Variable_DumpValue(tagIConsole* console, const RValue* value)
{
    Dump(console, value, nullptr);
}
