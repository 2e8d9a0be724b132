#pragma once
// The phy_ instance variables, which expose an instance's physics body in pixels and degrees.

// Registers the 28 phy_ variables in their fixed order (ids 56 to 83).
void Variable_BuiltIn_AddPhysicsVariables();
