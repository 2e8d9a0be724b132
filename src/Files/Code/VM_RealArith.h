#pragma once
// The sum and the product of two doubles as add and mul give them, in the handlers and in the fast
// loop's forms alike. Of two NaN operands the processor gives the one it takes first, and a
// compiler takes the two operands of a sum or a product in either order: the result is the left
// operand's NaN (quieted), as a difference gives it.

#if defined(__x86_64__)
// The scalar add and multiply keep their destination's NaN when both operands are NaN: written out,
// with the left operand as the destination, the order cannot be swapped, and the common path costs
// nothing more than the operation.
inline double VM_AddReal(double l, double r)
{
    asm("addsd %1, %0" : "+x"(l) : "x"(r));
    return l;
}

inline double VM_MulReal(double l, double r)
{
    asm("mulsd %1, %0" : "+x"(l) : "x"(r));
    return l;
}

// x × factor + addend, a NaN from each step as VM_MulReal and then VM_AddReal give it.
inline double VM_MultiplyAddReal(double x, double factor, double addend)
{
    asm("mulsd %1, %0\n\taddsd %2, %0" : "+x"(x) : "x"(factor), "x"(addend));
    return x;
}
#else
inline double VM_AddReal(double l, double r)
{
    const double sum = l + r;
    return sum != sum && l != l ? l + 0.0 : sum;
}

inline double VM_MulReal(double l, double r)
{
    const double product = l * r;
    return product != product && l != l ? l + 0.0 : product;
}

inline double VM_MultiplyAddReal(double x, double factor, double addend)
{
    return VM_AddReal(VM_MulReal(x, factor), addend);
}
#endif
