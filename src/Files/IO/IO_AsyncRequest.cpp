#include "Files/IO/IO_AsyncRequest.h"

namespace {
int32_t s_nextRequestId = 0;
} // namespace

int32_t AsyncRequest_CurrentId()
{
    return s_nextRequestId;
}

int32_t AsyncRequest_TakeId()
{
    return s_nextRequestId++;
}
