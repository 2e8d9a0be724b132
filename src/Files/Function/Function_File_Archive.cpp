// zip_unzip: an archive of the save area (else of the game's folder) extracted into a directory of
// the save area; load_csv: a comma-separated file read into a new ds_grid.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/Support/LoadSave.h"
#include "Files/Support/LoadSave_Unzip.h"
#include "Files/Support/Support_CSV.h"

namespace {
void F_ZipUnzip(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    const char* name = KKGetString(args, 0);
    char archive[kFilePathBytes];
    File_ResolveExisting(archive, sizeof archive, name, true);
    char destination[kFilePathBytes];
    LoadSave_ResolveSavePath(destination, sizeof destination, KKGetString(args, 1));
    if (destination[0] == '\0')
        return;
    RValue_SetNumber(result, Command_Unzip(archive, destination, 0, 0, nullptr));
}

void F_LoadCsv(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1);
    if (RValue_Kind(args[0]) != KIND_STRING) {
        KKError("load_csv - parameter should be a filename");
        return;
    }
    RValue_SetNumber(result, CSV_Load(KKGetString(args, 0)));
}
} // namespace

void InitFileArchiveFunctions()
{
    Function_Add("zip_unzip", F_ZipUnzip, 2);
    Function_Add("load_csv", F_LoadCsv, 1);
}
