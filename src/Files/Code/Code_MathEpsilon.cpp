/*
 * Holds one process-wide tolerance and the range check in front of it.
 */
#include "Files/Code/Code_MathEpsilon.h"

double g_MathEpsilon = 0.00001;

void Math_SetEpsilon(double e)
{
    // Written negated so that NaN, which fails both comparisons, returns as well.
    if (!(e >= 0.0 && e < 1.0))
        return;
    g_MathEpsilon = e == 0.0 ? 0.00000000001 : e;
}
