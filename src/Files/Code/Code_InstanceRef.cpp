#include "Files/Code/Code_InstanceRef.h"

#include "Files/Code/Code_Value.h"

void Instance_MakeReference(RValue* result, int32_t id)
{
    // The id under the quiet-NaN tag, so that a reference never reads as a number.
    constexpr uint64_t kReferenceTag = 0x7FF8000000000000ull;
    result->kind = KIND_REF;
    result->flags = 0;
    result->v64 = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(id)) | kReferenceTag);
}
