#include "Files/Function/Function_Network.h"

// stand-in: the networking family registers its built-ins here when it is built.
void InitNetworkFunctions() {}
