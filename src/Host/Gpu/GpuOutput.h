#pragma once
// The screen that shows a device's frames, as far as frame pacing needs it: a wait for its next
// vertical blank.

namespace host {

class GpuOutput {
public:
    virtual ~GpuOutput() = default;
    // Blocks until the screen's next vertical blank; false when the wait could not be made.
    virtual bool WaitForVBlank() = 0;
};

} // namespace host
