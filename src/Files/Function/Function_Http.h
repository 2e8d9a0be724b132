#pragma once
// The HTTP built-ins ("http_get", "http_get_file", "http_post_string", "http_request"...).

void InitHttpFunctions();
