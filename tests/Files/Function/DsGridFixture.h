#pragma once
// The ds_grid built-in tests' fixture: grids made and filled through the
// built-ins, and a grid's cells read back as one line of text.

#include "DsFamilyFixture.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

class DsGridBuiltins : public DsFamilyTest {
protected:
    // A grid whose rows are given, each row's cells from column 0.
    static double Make(const std::vector<std::vector<BuiltinArg>>& rows)
    {
        const int32_t height = int32_t(rows.size());
        const int32_t width = rows.empty() ? 0 : int32_t(rows[0].size());
        const double id = Run("ds_grid_create", {width, height}).Number();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                Run("ds_grid_set", {id, x, y, rows[size_t(y)][size_t(x)]});
        return id;
    }

    // A width x height grid holding 0.
    static double Zeros(int32_t width, int32_t height) { return Run("ds_grid_create", {width, height}).Number(); }

    static CDS_Grid* Grid(double id) { return DsGridTable().Get(int32_t(id)); }

    // The cells row by row: numbers as %g, strings quoted, other kinds by a short name; rows
    // separated by " | ".
    static std::string Dump(double id)
    {
        const CDS_Grid* grid = Grid(id);
        if (grid == nullptr)
            return "<no grid>";
        std::string out;
        for (int32_t y = 0; y < grid->height; ++y) {
            if (y > 0)
                out += " | ";
            for (int32_t x = 0; x < grid->width; ++x) {
                if (x > 0)
                    out += " ";
                out += CellText(*grid->Cell(x, y));
            }
        }
        return out;
    }

    static std::string CellText(const RValue& cell)
    {
        char text[64];
        switch (RValue_Kind(cell)) {
        case KIND_NUMBER:
            snprintf(text, sizeof text, "%g", cell.val);
            return text;
        case KIND_STRING:
            return "'" + std::string(cell.pRefString->m_pText) + "'";
        case KIND_INT32:
            return "i" + std::to_string(cell.v32);
        case KIND_INT64:
            return "l" + std::to_string(cell.v64);
        case KIND_UNDEFINED:
            return "u";
        case KIND_ARRAY:
            return "[]";
        case KIND_BOOL:
            return cell.val != 0 ? "true" : "false";
        default:
            return "?";
        }
    }
};
