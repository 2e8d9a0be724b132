/*
 * Defines the path constants from build macros; the tests folder relies on joining adjacent string
 * literals, so ZV_SOURCE_ROOT has to expand to a literal.
 */
#include "support/TestPaths.h"

// The build sets these on this file alone.
const char* const kTestPathZorvane = ZV_BUILT_ZORVANE;
const char* const kTestPathMkgame = ZV_BUILT_MKGAME;
const char* const kTestPathMkrecording = ZV_BUILT_MKRECORDING;
const char* const kTestPathZasm = ZV_BUILT_ZASM;
const char* const kTestPathTestExtension = ZV_BUILT_TEST_EXTENSION;
const char* const kTestPathProject = ZV_SOURCE_ROOT;
const char* const kTestPathTests = ZV_SOURCE_ROOT "/tests";
const char* const kTestPathBuild = ZV_BUILD_ROOT;
const char* const kTestPathCmake = ZV_CMAKE;
