#pragma once
// The master initialisation of the built-in families and the shutdown that undoes a pass.

// Registers every family of built-ins in a fixed order, printing each family's label on the error
// console on one line, then "Fini". Run by the header pass when it meets the general settings, so
// that the registry is complete before any code is linked.
void InitZVLFunctions();
// Runs every subsystem's finaliser in a fixed order at the end of a pass; afterwards the registry
// is empty and no asset or game file is held.
void RunnerShutdown();
