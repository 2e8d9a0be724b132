#pragma once
// The network built-ins ("network_create_socket", ...).

void InitNetworkFunctions();
