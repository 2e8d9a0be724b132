#pragma once
// The _list form of a query around the point in arguments 0 and 1.

#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_Game_Family.h"
#include "Files/Object/Object_CollisionQuery.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

// The ds_list that argument listIndex names is looked up first: a bad id raises the error and
// leaves the result undefined. The query then collects its hits (query(x, y, &hits)), and argument
// listIndex + 1 says whether they go into the list ordered by distance from the point.
template <typename PointQuery> void Game_ListFoundAtPoint(RValue* result, RValue* args, int listIndex, PointQuery query)
{
    CDS_List* list = GetDsList(KKGetInt32(args, listIndex));
    if (list == nullptr)
        return;
    const float x = KKGetFloat(args, 0);
    const float y = KKGetFloat(args, 1);
    CollisionHitList hits;
    query(x, y, &hits);
    Game_AppendFound(result, hits, list, KKGetBool(args, listIndex + 1), x, y);
}
