/*
 * Wraps built-in calls and table lookups for the socket tests, turning results into plain integers
 * and searching lines for a substring.
 */
#include "NetworkCalls.h"

#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Host/Net/Socket.h"

int32_t Call(const char* name, const std::vector<BuiltinArg>& args)
{
    return static_cast<int32_t>(CallBuiltin(name, args).Number());
}

bool Has(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

int ServerPort(int32_t id)
{
    // The id must belong to a server's slot; the lookup is not checked.
    return kkServer_GetPort(Socket_Slot(id)->server);
}

int SocketPort(int32_t id)
{
    return host::LocalPort(Socket_Get(id)->handle);
}
