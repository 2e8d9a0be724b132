/*
 * Looks up launch parameters by prefix through the two installed function pointers, copying no
 * text.
 */
#include "multiplayer/Rollback_LaunchParameters.h"

#include <cstring>

RollbackLaunchParameters g_RollbackLaunchParameters;

const char* Rollback_GetLaunchParameter(const char* key)
{
    const RollbackLaunchParameters& parameters = g_RollbackLaunchParameters;
    if (parameters.count == nullptr || parameters.text == nullptr)
        return "";
    const size_t keyLength = std::strlen(key);
    const int32_t count = parameters.count();
    for (int32_t i = 1; i < count; i++) {
        const char* parameter = parameters.text(i);
        // Only the key's length is compared, so "game" also matches "gameid=5". A match without
        // "=" does not end the search.
        if (parameter == nullptr || std::strncmp(parameter, key, keyLength) != 0)
            continue;
        if (const char* equals = std::strchr(parameter, '='))
            return equals + 1;
    }
    return "";
}
