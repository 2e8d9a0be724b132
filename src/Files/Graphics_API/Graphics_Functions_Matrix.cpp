/*
 * Converts between script arrays of 16 numbers and Matrix values, and builds the matrix functions
 * on that. Arguments are checked first and a failure raises an error and returns before any matrix
 * changes. Vectors are treated as rows, so the translation sits in elements 12 to 14. The script
 * stack is a fixed array with the index of its top entry; pushing multiplies onto the current top,
 * so each entry already holds the whole accumulated transform and popping only steps the index
 * back.
 */
#include "Files/Graphics_API/Graphics_Functions_Matrix.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Platform/Matrix.h"

#include <cmath>

namespace {
// The base entry plus room for 50 pushes.
constexpr int32_t SCRIPT_STACK_ENTRIES = 51;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

Matrix g_ScriptStack[SCRIPT_STACK_ENTRIES];
// Index of the current entry, not a count: it stays within 0 to 50, and 0 means only the base
// entry is left.
int32_t g_ScriptStackTop = 0;

void ReturnMatrix(RValue* result, const Matrix& m)
{
    CreateArrayOfReals(result, 16, double{m.m[0]}, double{m.m[1]}, double{m.m[2]}, double{m.m[3]}, double{m.m[4]},
                       double{m.m[5]}, double{m.m[6]}, double{m.m[7]}, double{m.m[8]}, double{m.m[9]}, double{m.m[10]},
                       double{m.m[11]}, double{m.m[12]}, double{m.m[13]}, double{m.m[14]}, double{m.m[15]});
}

RefDynamicArrayOfRValue* ArrayOf(const RValue* value)
{
    // The kind is tested first because pArray is meaningful only for an array value.
    return RValue_Kind(*value) == KIND_ARRAY ? value->pArray : nullptr;
}

// The matrix held by an array argument; false when it is not an array of 16 elements.
bool ReadMatrix(RefDynamicArrayOfRValue* array, Matrix& out)
{
    // Accepts null, so callers may pass the result of ArrayOf straight in. The length is checked
    // before the first write, which leaves out untouched on failure.
    if (array == nullptr || array->GetLength() != 16)
        return false;
    // Script reals are narrowed to float here, so a matrix read back may differ slightly from the
    // numbers the script supplied.
    for (int32_t i = 0; i < 16; i++)
        out.m[i] = static_cast<float>(RValue_ToReal(array->GetItem(i)));
    return true;
}

float Arg(const RValue* args, int index)
{
    return KKGetFloat(args, index);
}
} // namespace

void F_MatrixGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    // A range test is enough only while the matrix types stay consecutive, with view lowest and
    // world highest.
    if (type < MATRIX_VIEW || type > MATRIX_WORLD) {
        KKError("Illegal matrix type");
        return;
    }
    Matrix m;
    GR_D3D_GetMatrix(type, m);
    ReturnMatrix(result, m);
}

void F_MatrixSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t type = KKGetInt32(args, 0);
    if (type < MATRIX_VIEW || type > MATRIX_WORLD) {
        KKError("Illegal matrix type");
        return;
    }
    // The count is tested before args[1] is looked at; a missing matrix and one of the wrong type
    // end in the same error.
    RefDynamicArrayOfRValue* array = argc >= 2 ? ArrayOf(&args[1]) : nullptr;
    if (array == nullptr) {
        KKError("Illegal argument type, expecting matrix");
        return;
    }
    Matrix m;
    if (!ReadMatrix(array, m)) {
        KKError("Illegal matrix");
        return;
    }
    GR_D3D_SetMatrix(type, m);
    // Runs after the new matrix is set, and from here only for the world matrix.
    if (type == MATRIX_WORLD)
        GR_InvalidateWorldViewBounds();
}

void F_MatrixBuildIdentity(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    Matrix m;
    Matrix::SetIdentity(m);
    ReturnMatrix(result, m);
}

void F_MatrixBuild(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Nine arguments: position in 0 to 2, angles in degrees in 3 to 5, scale in 6 to 8. The check
    // must precede the reads below.
    if (argc != 9) {
        KKError("Illegal argument count or type");
        return;
    }
    // The angles are negated, so a positive z angle turns +x towards -y, which looks anticlockwise
    // where y points down.
    const float a = -Arg(args, 3) * DEGREES_TO_RADIANS, b = -Arg(args, 4) * DEGREES_TO_RADIANS,
                c = -Arg(args, 5) * DEGREES_TO_RADIANS;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    const float sx = Arg(args, 6), sy = Arg(args, 7), sz = Arg(args, 8);
    // The product written out: rotate about y, then x, then z, then scale, then translate. Scale
    // multiplies whole columns, so it acts along the axes after rotation. With position (10, 20,
    // 0), a z angle of 90 and scale 1, the point (1, 0, 0) turns to (0, -1, 0) and ends at (10,
    // 19, 0).
    const Matrix m{{(cc * cb - sa * sc * sb) * sx, (sc * cb + sa * cc * sb) * sy, -sb * ca * sz, 0.0f, -sc * ca * sx,
                    cc * ca * sy, sa * sz, 0.0f, (sa * sc * cb + cc * sb) * sx, (sc * sb - sa * cc * cb) * sy,
                    cb * ca * sz, 0.0f, Arg(args, 0), Arg(args, 1), Arg(args, 2), 1.0f}};
    ReturnMatrix(result, m);
}

void F_MatrixBuildLookat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float from[3] = {Arg(args, 0), Arg(args, 1), Arg(args, 2)};
    const float to[3] = {Arg(args, 3), Arg(args, 4), Arg(args, 5)};
    const float up[3] = {Arg(args, 6), Arg(args, 7), Arg(args, 8)};
    Matrix m;
    Matrix::LookAt(m, from, to, up);
    ReturnMatrix(result, m);
}

void F_MatrixBuildProjectionOrtho(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Matrix m;
    Matrix::SetOrtho(m, Arg(args, 0), Arg(args, 1), Arg(args, 2), Arg(args, 3));
    ReturnMatrix(result, m);
}

void F_MatrixBuildProjectionPerspective(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float width = Arg(args, 0), height = Arg(args, 1);
    // Only an exact zero is refused, and it is refused before the builder sees it.
    if (width == 0.0f || height == 0.0f) {
        KKError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix m;
    Matrix::SetPerspective(m, width, height, Arg(args, 2), Arg(args, 3));
    ReturnMatrix(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float fov = Arg(args, 0), aspect = Arg(args, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        KKError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix m;
    // The script gives the field of view in degrees; it is converted to radians here, and the
    // aspect and the last two arguments go on unchanged.
    Matrix::SetPerspectiveFOV(m, fov * DEGREES_TO_RADIANS, aspect, Arg(args, 2), Arg(args, 3));
    ReturnMatrix(result, m);
}

void F_MatrixMultiply(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 2) {
        KKError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    RefDynamicArrayOfRValue* first = ArrayOf(&args[0]);
    RefDynamicArrayOfRValue* second = ArrayOf(&args[1]);
    if (first == nullptr || second == nullptr) {
        KKError("Illegal argument type expected array");
        return;
    }
    Matrix a, b;
    if (!ReadMatrix(first, a) || !ReadMatrix(second, b)) {
        KKError("Illegal matrix expected array with 16 elements");
        return;
    }
    // The order of the operands matters: the first argument is the left factor.
    ReturnMatrix(result, a * b);
}

void F_MatrixTransformVertex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Matrix m;
    // A value that is not an array becomes null in ArrayOf and fails in ReadMatrix, so both kinds
    // of bad matrix share one error.
    if (!ReadMatrix(ArrayOf(&args[0]), m)) {
        KKError("Illegal argument type");
        return;
    }
    const float x = Arg(args, 1), y = Arg(args, 2), z = Arg(args, 3);
    // The point is a row vector with an implied w of 1, which is how elements 12 to 14 get added.
    // No w is worked out and nothing is divided by it, so the result is only the affine part of
    // the transform.
    CreateArrayOfReals(result, 3, double{x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]},
                       double{x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]},
                       double{x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]});
}

void F_MatrixStackPush(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The new entry goes to top + 1, so the last allowed push starts from top 49 and fills entry
    // 50.
    if (g_ScriptStackTop >= SCRIPT_STACK_ENTRIES - 1) {
        KKError("matrix_stack_push() - stack is full");
        return;
    }
    Matrix& next = g_ScriptStack[g_ScriptStackTop + 1];
    if (argc == 0) {
        // Without an argument the top is duplicated, which lets a script change the copy and pop
        // back to the old one.
        next = g_ScriptStack[g_ScriptStackTop];
    } else {
        RefDynamicArrayOfRValue* array = ArrayOf(&args[0]);
        if (array == nullptr) {
            KKError("matrix_stack_push() - argument must be matrix");
            return;
        }
        Matrix m;
        if (!ReadMatrix(array, m)) {
            KKError("matrix_stack_push() - matrix not valid");
            return;
        }
        // The new matrix is the left factor and the accumulated one the right.
        next = m * g_ScriptStack[g_ScriptStackTop];
    }
    // The index moves only after the entry is filled, so a rejected push leaves the stack as it
    // was.
    g_ScriptStackTop++;
}

void F_MatrixStackPop(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    // Popping at the base raises no error; it puts the base entry back to the identity, undoing an
    // earlier matrix_stack_set there.
    if (g_ScriptStackTop > 0)
        g_ScriptStackTop--;
    else
        Matrix::SetIdentity(g_ScriptStack[0]);
}

void F_MatrixStackSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = argc == 1 ? ArrayOf(&args[0]) : nullptr;
    if (array == nullptr) {
        KKError("matrix_stack_set() - expects matrix");
        return;
    }
    // Replaces the top without multiplying it by the entry below. Reading directly into the entry
    // is fine because ReadMatrix writes nothing when it rejects the length.
    if (!ReadMatrix(array, g_ScriptStack[g_ScriptStackTop]))
        KKError("matrix_stack_set() - Illegal matrix");
}

void F_MatrixStackClear(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    MatrixStack_Clear();
}

void F_MatrixStackTop(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    ReturnMatrix(result, g_ScriptStack[g_ScriptStackTop]);
}

void F_MatrixStackIsEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_ScriptStackTop == 0 ? 1.0 : 0.0);
}

void MatrixStack_Clear()
{
    // Entries above the base keep their old contents; a push overwrites an entry before it becomes
    // the top.
    g_ScriptStackTop = 0;
    Matrix::SetIdentity(g_ScriptStack[0]);
}
