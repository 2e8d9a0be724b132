// conv: the value on top of the stack in another type. The destination slot ends where the source
// slot ended.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_JS_Compare.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/VM_Error.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_TypeLetters.h"
#include "Platform/MemoryManager.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {
using namespace VMTypeLetters;

// Types a conv word may name: .d .f .i .l .b .v .s.
inline bool ConvType(uint32_t type)
{
    // The comparison accepts the codes from 0 through S, and the type is unsigned, so nothing lies
    // below the range. ConvTyped must make this check before it uses a source type as an index
    // into g_VMSlotSize.
    return type <= S;
}

// The attribute has the compiler check the arguments against the format string; GCC takes it on a
// declaration and not on the definition, hence the separate line.
RefString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Format(const char* format, ...)
{
    // Sixty-four bytes are enough for the formats used by NumberText: %g gives about 13 characters
    // at the longest (-1.23457e-308) and a 64-bit integer 20. Longer text would be cut and still
    // end in a null character.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return new RefString(text);
}

// The text of a number source in the printf forms of the conversion table.
RefString* NumberText(const VMOperand& src)
{
    switch (src.type) {
    case D:
        // %g keeps six significant digits and drops trailing zeros: 100.0 becomes "100", 0.25
        // stays "0.25" and 1234567.0 becomes "1.23457e+06". Text made here can't be read back to
        // the exact number.
        return Format("%g", src.d);
    case F:
        return Format("%g", static_cast<double>(src.f));
    case I:
        return Format("%d", src.i);
    case L:
        return Format("%" PRId64, src.l);
    default:
        // Only .b gets here: Convert takes strings aside before it calls this, and ConvTyped has
        // replaced .v by the type of its content.
        return new RefString(src.i != 0 ? "true" : "false");
    }
}

// Builds a 16-byte value that ends at base: payload at +0, a zero word at +8 and the kind at +12.
// The returned address is the new stack pointer.
inline uint8_t* WriteValue(uint8_t* base, uint64_t payload, uint32_t kind)
{
    uint8_t* slot = base - 16;
    VM_Store<uint64_t>(slot, payload);
    VM_Store<uint32_t>(slot + 8, 0);
    VM_Store<uint32_t>(slot + 12, kind);
    return slot;
}

inline uint8_t* WriteNumberValue(uint8_t* base, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return WriteValue(base, bits, KIND_NUMBER);
}

// Writes the destination for an effective source (.d .f .i .l .b .s); a string source has been
// taken off the stack by the caller, which releases it unless the reference moved here.
uint8_t* Convert(const VMOperand& src, uint32_t dst, uint8_t* base, bool* movedString)
{
    bool ok = false;
    // base is the address just past the source slot. A destination is written at base minus its
    // own width, and that address is returned as the new stack pointer: an .i at 100 has base 104,
    // so a .d result goes to 96.
    switch (dst) {
    case D: {
        double d = 0.0;
        switch (src.type) {
        case D:
            d = src.d;
            break;
        case F:
            d = static_cast<double>(VM_Trunc32(src.f));
            break;
        case I:
            d = src.i;
            break;
        case L:
            d = static_cast<double>(src.l);
            break;
        case B:
            d = src.i != 0 ? 1.0 : 0.0;
            break;
        default:
            d = VM_ParseReal(src.s, &ok);
            break;
        }
        VM_Store<double>(base - 8, d);
        return base - 8;
    }
    case F: {
        float f = 0.0f;
        switch (src.type) {
        case D:
            f = VM_NearestFloat(src.d);
            break;
        case F:
            f = src.f;
            break;
        case I:
            f = static_cast<float>(src.i);
            break;
        case L:
            f = static_cast<float>(src.l);
            break;
        case B:
            f = src.i != 0 ? 1.0f : 0.0f;
            break;
        default:
            f = VM_NearestFloat(VM_ParseReal(src.s, &ok));
            break;
        }
        VM_Store<float>(base - 4, f);
        return base - 4;
    }
    case I: {
        int32_t i = 0;
        switch (src.type) {
        case D:
            i = VM_Trunc32(src.d);
            break;
        case F:
            i = VM_Trunc32(src.f);
            break;
        case I:
            i = src.i;
            break;
        case L:
            // Keeps the low 32 bits without clamping: 4294967301 (2^32 + 5) becomes 5. The string
            // case below is cut in the same way after it was parsed as 64 bits.
            i = static_cast<int32_t>(src.l);
            break;
        case B:
            i = src.i != 0 ? 1 : 0;
            break;
        default:
            i = static_cast<int32_t>(VM_ParseInt64(src.s, &ok));
            break;
        }
        VM_Store<int32_t>(base - 4, i);
        return base - 4;
    }
    case L: {
        int64_t l = 0;
        switch (src.type) {
        case D:
            l = VM_Trunc64(src.d);
            break;
        case F:
            l = VM_Trunc64(src.f);
            break;
        case I:
            l = src.i;
            break;
        case L:
            l = src.l;
            break;
        case B:
            l = src.i != 0 ? 1 : 0;
            break;
        default:
            l = VM_ParseInt64(src.s, &ok);
            break;
        }
        VM_Store<int64_t>(base - 8, l);
        return base - 8;
    }
    case B: {
        bool b = false;
        switch (src.type) {
        case D:
            // Reals are true above one half, so 0.5 and -3.0 are false and 0.6 is true. The
            // integer sources below test for greater than zero, which makes -1 false, while a .b
            // source is true for any nonzero word.
            b = src.d > 0.5;
            break;
        case F:
            b = src.f > 0.5f;
            break;
        case I:
            b = src.i > 0;
            break;
        case L:
            b = src.l > 0;
            break;
        case B:
            b = src.i != 0;
            break;
        default:
            b = VM_ParseBool(VM_StringText(src.s));
            break;
        }
        return VM_PushBoolSlot(base, b);
    }
    case S: {
        RefString* s = nullptr;
        // A string source here came out of a .v slot, since ConvTyped returns early for .s to .s.
        // The same reference goes to the new slot, and the flag tells the caller not to release
        // it.
        if (src.type == S) {
            s = src.s;
            *movedString = true;
        } else
            s = NumberText(src);
        VM_Store<RefString*>(base - 8, s);
        return base - 8;
    }
    default: // V
        switch (src.type) {
        case D:
            return WriteNumberValue(base, src.d);
        case F:
            return WriteNumberValue(base, static_cast<double>(src.f));
        case I:
            return WriteNumberValue(base, static_cast<double>(src.i));
        case L:
            // A 64-bit integer keeps its own kind instead of becoming a double, which would lose
            // digits above 2^53: 9007199254740993 has no exact double.
            return WriteValue(base, static_cast<uint64_t>(src.l), KIND_INT64);
        case B: {
            // A bool value holds 0.0 or 1.0 as a double under its own kind. DoConv and ConvTyped
            // depend on that when they read val for number and bool kinds alike.
            const double d = src.i != 0 ? 1.0 : 0.0;
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof(bits));
            return WriteValue(base, bits, KIND_BOOL);
        }
        default:
            *movedString = true;
            return WriteValue(base, reinterpret_cast<uintptr_t>(src.s), KIND_STRING);
        }
    }
}

// After a fatal error about a ".v" source returned: the value itself is converted the way the
// argument getters read it (every kind that gets here reads as 0 or false) or printed, then released.
uint8_t* ConvertUnusable(RValue* v, uint32_t dst, uint8_t* base)
{
    // Holds the value until the function returns, so its release comes after RValue_ToText has
    // read it through v.
    VMPopped owned;
    owned.v = *v;
    switch (dst) {
    case D:
        VM_Store<double>(base - 8, 0.0);
        return base - 8;
    case L:
        VM_Store<int64_t>(base - 8, 0);
        return base - 8;
    case F:
        VM_Store<float>(base - 4, 0.0f);
        return base - 4;
    case I:
    case B:
        VM_Store<int32_t>(base - 4, 0);
        return base - 4;
    case S: {
        size_t capacity = 64;
        char* block = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, false));
        if (block != nullptr) {
            block[0] = '\0';
            char* position = block;
            // The call gets the addresses of the block, its capacity and the write position, so
            // all three may differ afterwards. The code below must use block as the call left it,
            // both for the text and for the Free.
            RValue_ToText(&position, &block, &capacity, v);
        }
        VM_Store<RefString*>(base - 8, new RefString(block != nullptr ? block : ""));
        MemoryManager::Free(block);
        return base - 8;
    }
    default:
        return WriteValue(base, 0, KIND_UNDEFINED);
    }
}

// The general path: loads the source into a VMOperand, replaces a .v source by the type of its
// content, takes over a string reference and lets Convert write the result. DoConv comes here for
// type pairs it does not handle itself and for .v contents other than a number or bool.
[[gnu::noinline]] uint8_t* ConvTyped(uint32_t word, uint8_t* sp, VMExec* frame)
{
    const uint32_t srcType = VM_FirstType(word);
    const uint32_t dst = VM_SecondType(word);
    if (!ConvType(srcType) || !ConvType(dst)) {
        VM_FatalError(frame, "DoConv :: Execution Error");
        return sp;
    }
    uint8_t* base = sp + g_VMSlotSize[srcType];
    VMOperand src;
    src.l = 0;
    src.type = srcType;
    switch (srcType) {
    case D:
        src.d = VM_Load<double>(sp);
        break;
    case F:
        src.f = VM_Load<float>(sp);
        break;
    case I:
    case B:
        src.i = VM_Load<int32_t>(sp);
        break;
    case L:
        src.l = VM_Load<int64_t>(sp);
        break;
    case S:
        src.s = VM_Load<RefString*>(sp);
        break;
    default: {
        RValue v = VM_Load<RValue>(sp);
        const char* fatal = nullptr;
        switch (RValue_Kind(v)) {
        case KIND_NUMBER:
        case KIND_BOOL:
            // Bools are read as reals here, so a .v holding true converts to the string "1",
            // whereas a .b source gives "true" in NumberText.
            src.d = v.val;
            src.type = D;
            break;
        case KIND_STRING:
            src.s = v.pRefString;
            src.type = S;
            break;
        case KIND_PTR:
        case KIND_OBJECT:
        case KIND_INT64:
            // Pointers and objects are converted by their raw 64-bit payload, like an integer.
            src.l = v.v64;
            src.type = L;
            break;
        case KIND_INT32:
        case KIND_REF:
            src.i = v.v32;
            src.type = I;
            break;
        case KIND_UNDEFINED:
        case KIND_NULL:
            // Undefined and null have one permitted use, as a condition, where they read as false.
            // Other destinations end in the fatal error.
            if (dst == B) {
                src.i = 0;
                src.type = B;
            } else
                fatal = "DoConv :1: illegal undefined/null use";
            break;
        case KIND_ARRAY:
            fatal = "DoConv :1: illegal array use";
            break;
        case KIND_UNSET:
            VM_FatalError(frame, "DoConv :1: Could not find variable");
            return sp;
        default:
            fatal = "DoConv :1: Malformed variable";
            break;
        }
        if (fatal != nullptr) {
            // The fatal error can return, and the code that follows expects a destination slot, so
            // one is still written from the unusable value.
            VM_FatalError(frame, "%s", fatal);
            return ConvertUnusable(&v, dst, base);
        }
        break;
    }
    }
    if (srcType == S && dst == S)
        return sp;
    VMStringRef owned;
    if (src.type == S) {
        owned.s = src.s;
        // The source slot has to be emptied before Convert runs, because the result can share its
        // bytes: for .s to .l both lie at sp, and emptying it later would wipe the result. From
        // here owned holds the reference and releases it on return unless Convert moved it.
        VM_EmptySlot(sp, srcType);
    }
    bool moved = false;
    uint8_t* result = Convert(src, dst, base, &moved);
    if (moved)
        owned.s = nullptr;
    return result;
}

// The conversion for words with a mode bit: the source is first turned into a whole value, then
// into a bool or a number value. Truth comes from JS_ToBoolean rather than the above-0.5 test in
// Convert. A failed conversion still writes a result, false or NaN, so the stack keeps its shape.
[[gnu::noinline]] uint8_t* ConvGeneric(uint32_t word, uint8_t* sp, bool toBool)
{
    VMPopped v;
    uint8_t* base = VM_TypedSlotToRValue(sp, VM_FirstType(word), &v.v);
    if (RValue_Kind(v.v) == KIND_UNSET) {
        VM_ThrowReferenceError("%s", "could not find lhs variable on conv");
        return toBool ? VM_PushBoolSlot(base, false) : WriteNumberValue(base, VM_NaN());
    }
    if (toBool)
        return VM_PushBoolSlot(base, JS_ToBoolean(&v.v));
    double d = 0.0;
    if (!VM_ToReal(&v.v, &d, "DoConv - could not convert expr to a number"))
        return WriteNumberValue(base, VM_NaN());
    return WriteNumberValue(base, d);
}
} // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec* frame)
{
    const uint32_t mode = VM_Mode(word);
    if (mode != 0) [[unlikely]] {
        // Bit 0 is tested first, so it wins when both bits are set. A mode with neither bit goes
        // on to the plain conversions below.
        if ((mode & 1) != 0)
            return ConvGeneric(word, sp, true);
        if ((mode & 2) != 0)
            return ConvGeneric(word, sp, false);
    }
    // Pair: destination in the high four bits, source in the low four.
    switch ((word >> 16) & 0xFF) {
    case VM_Pair(V, I):
        // The .i slot ends at sp + 4, so that is the base and the 16-byte value starts at sp - 12.
        return WriteNumberValue(sp + 4, static_cast<double>(VM_Load<int32_t>(sp)));
    case VM_Pair(V, D):
        return WriteNumberValue(sp + 8, VM_Load<double>(sp));
    case VM_Pair(D, I):
        // The integer is loaded before the store, whose eight bytes from sp - 4 cover the source
        // slot.
        VM_Store<double>(sp - 4, static_cast<double>(VM_Load<int32_t>(sp)));
        return sp - 4;
    case VM_Pair(I, D):
        VM_Store<int32_t>(sp + 4, VM_Trunc32(VM_Load<double>(sp)));
        return sp + 4;
    case VM_Pair(B, V): {
        const RValue v = VM_Load<RValue>(sp);
        const uint32_t kind = RValue_Kind(v);
        if (kind == KIND_NUMBER || kind == KIND_BOOL)
            return VM_PushBoolSlot(sp + 16, v.val > 0.5);
        return ConvTyped(word, sp, frame);
    }
    case VM_Pair(D, V): {
        const RValue v = VM_Load<RValue>(sp);
        const uint32_t kind = RValue_Kind(v);
        if (kind == KIND_NUMBER || kind == KIND_BOOL) {
            // The value ends at sp + 16, so the double belongs at sp + 8, over the old kind word.
            // That is why kind and payload are taken from a local copy. Numbers and bools hold no
            // reference, so nothing needs releasing.
            VM_Store<double>(sp + 8, v.val);
            return sp + 8;
        }
        return ConvTyped(word, sp, frame);
    }
    default:
        return ConvTyped(word, sp, frame);
    }
}
