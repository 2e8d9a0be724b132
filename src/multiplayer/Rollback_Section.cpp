/*
 * Defines the one managed-object guard, which starts unrestricted at depth 0.
 */
#include "multiplayer/Rollback_Section.h"

RollbackRestrictedSection Rollback_RestrictedSection;
