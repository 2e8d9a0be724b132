/*
 * Keeps the list of paths, in which a path's index is its slot. Loading a chunk replaces the list,
 * adding and duplicating append to it, and deleting empties a slot without removing it, so the
 * other indices keep their meaning. An empty slot has a null path, which Path_Data returns just as
 * it does for an index out of range.
 */
#include "Files/Path/Path_Main.h"

#include "Files/Code/Code_Error.h"
#include "Files/GameFile/GameFile_Form.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
struct PathSlot {
    std::unique_ptr<CPath> path;
    std::string name;
};

std::vector<PathSlot> s_paths;

std::string NewPathName(size_t index)
{
    char name[256];
    std::snprintf(name, sizeof(name), "__newpath%zu", index);
    return name;
}
} // namespace

bool Path_LoadChunk(const FormChunk& chunk)
{
    Path_Clear();
    ByteReader r = chunk.Body();
    const uint32_t count = r.Count(4);
    if (!r.Ok()) {
        Form_LoadError("the path count does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    s_paths.resize(count);
    for (PathSlot& slot : s_paths) {
        const uint32_t offset = r.U32();
        // An offset of 0 leaves the slot empty but still counted, so the paths after it keep their
        // indices.
        if (offset == 0)
            continue;
        auto path = std::make_unique<CPath>();
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (!path->LoadFromChunk(chunk.File(), offset, &nameOffset) ||
            !Form_ReadString(chunk.File(), nameOffset, &name, "path name")) {
            // One bad entry drops the whole list, so that no half-loaded set remains.
            Path_Clear();
            return false;
        }
        slot.path = std::move(path);
        slot.name = name != nullptr ? name : "";
    }
    return true;
}

void Path_Init()
{
    Path_Clear();
}

void Path_Clear()
{
    s_paths.clear();
}

void Path_Free()
{
    Path_Clear();
}

int32_t Path_Add()
{
    const size_t index = s_paths.size();
    s_paths.push_back({std::make_unique<CPath>(), NewPathName(index)});
    return static_cast<int32_t>(index);
}

int32_t Path_Duplicate(int32_t index)
{
    const CPath* source = Path_Data(index);
    if (source == nullptr)
        return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(source);
    const size_t added = s_paths.size();
    s_paths.push_back({std::move(copy), NewPathName(added)});
    return static_cast<int32_t>(added);
}

bool Path_Assign(int32_t target, int32_t source)
{
    const CPath* from = Path_Data(source);
    if (from == nullptr || target < 0 || target >= Path_Count())
        return false;
    // The existence test above comes first, so a missing path assigned to itself fails without
    // this message.
    if (target == source) {
        KKError("ERROR: Can not assign a path to itself!");
        return false;
    }
    PathSlot& slot = s_paths[static_cast<size_t>(target)];
    // An emptied slot can be a target again and gets a new path, while its name stays as it is.
    if (slot.path == nullptr)
        slot.path = std::make_unique<CPath>();
    slot.path->Assign(from);
    return true;
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index))
        return false;
    s_paths[static_cast<size_t>(index)] = PathSlot{};
    return true;
}

// The pointer outlives growth of the list, because slots own their paths by pointer. It ends with
// Path_Delete of that index or with Path_Clear.
CPath* Path_Data(int32_t index)
{
    return index >= 0 && index < Path_Count() ? s_paths[static_cast<size_t>(index)].path.get() : nullptr;
}

bool Path_Exists(int32_t index)
{
    return Path_Data(index) != nullptr;
}

const char* Path_GetName(int32_t index)
{
    return Path_Exists(index) ? s_paths[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

// Empty slots are skipped, and of several equal names the lowest index wins.
int32_t Path_Find(const char* name)
{
    for (size_t i = 0; i < s_paths.size(); ++i)
        if (s_paths[i].path != nullptr && s_paths[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// A missing path or index gives a shared default point. Otherwise the reference points into the
// path's own list and holds only until its points change.
const PathPoint& Path_GetPoint(const CPath* path, int32_t index)
{
    static const PathPoint kDefaultPoint{0.0f, 0.0f, 1.0f};
    if (path == nullptr || index < 0 || index >= path->GetCount())
        return kDefaultPoint;
    return path->Points()[static_cast<size_t>(index)];
}

int32_t Path_CountExisting()
{
    int32_t count = 0;
    for (const PathSlot& slot : s_paths)
        count += slot.path != nullptr ? 1 : 0;
    return count;
}

// Counts empty slots too, as the bound for indices: after adding three paths to an empty list and
// deleting one, this gives 3 and Path_CountExisting 2.
int32_t Path_Count()
{
    return static_cast<int32_t>(s_paths.size());
}
