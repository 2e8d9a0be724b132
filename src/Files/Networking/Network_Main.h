#pragma once
// The per-frame network pass of the step, and the layer's start and shutdown.

// Connection watches, reads and the reliable-UDP timers of every slot of the socket table; the
// events it queues are delivered by the asynchronous pass later in the same step.
void Network_Process();
// Frees every slot (shutdown).
void Network_Shutdown();
