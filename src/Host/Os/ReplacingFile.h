#pragma once
// A file written beside its target and moved over it only once every byte is on the disk: a write
// that fails, a full disk, a killed process or a power loss leaves the old file or the new one,
// never a cut or an empty one.

#include <cstdio>
#include <string>

namespace host {
class ReplacingFile {
public:
    ReplacingFile() = default;
    // A file that was not committed is removed; the target stays as it was.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary file beside the target (never through a link left under its name).
    bool Open(const std::string& target);
    // The temporary file, for writing; null until Open succeeds and after Commit.
    FILE* Stream() const { return m_file; }
    // Writes out, syncs and closes the temporary file, renames it over the target and syncs the
    // folder. False, with the temporary file removed, when any step fails.
    bool Commit();
    // Why Open or Commit failed (the system's words), empty when neither did.
    const std::string& Failure() const { return m_failure; }

private:
    void Fail();
    void Discard();

    std::string m_target;
    std::string m_temporary;
    FILE* m_file = nullptr;
    std::string m_failure;
};

// A write past the process's file-size limit (RLIMIT_FSIZE) fails as a write to a full disk does,
// which every writer checks, instead of ending the process (SIGXFSZ is ignored).
void LetFileSizeLimitFailWrites();

// Removes the temporary files below the folder that processes which have ended left uncommitted
// (a killed process or a power loss). Symbolic links are not followed.
void RemoveAbandonedTemporaries(const std::string& folder);
} // namespace host
