#pragma once
// Chunk writers for the game-wide settings: "GEN8" (general settings), "OPTN" (options and
// constants) and "LANG" (localisation tables).

#include "support/GameFileBuilder.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Window flags of the general settings.
struct GeneralFlag {
    static constexpr uint32_t Fullscreen = 0x1;
    static constexpr uint32_t Vsync = 0x2;
    static constexpr uint32_t Interpolate = 0x8;
    static constexpr uint32_t KeepAspect = 0x10;
    static constexpr uint32_t ShowCursor = 0x20;
    static constexpr uint32_t Resizable = 0x40;
    static constexpr uint32_t Steam = 0x1000;
    static constexpr uint32_t RoamingSave = 0x2000;
    static constexpr uint32_t Borderless = 0x4000;
};

// Every field of the chunk. The format version decides which of the later fields are written: the
// window fields from 8, the display name from 10, the stored 64-bit value from 11, the function-usage
// mask from 12, the stored word at 120 from 13, and the debugger port and frame rate from 14. Below 8
// the room order starts at byte 44, where the major version stands in later formats.
struct GeneralSettings {
    uint8_t debuggerDisabled = 1; // a release game unless it asks for the debugger
    uint8_t formatVersion = 17;
    uint16_t unused2 = 0;
    std::optional<std::string> fileName;
    std::optional<std::string> configName;
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::array<uint8_t, 16> identity{};
    std::optional<std::string> projectName;
    int32_t majorVersion = 2;
    std::array<uint8_t, 12> unused48{};
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t flags = GeneralFlag::Vsync | GeneralFlag::ShowCursor;
    uint32_t stored72 = 0;
    std::array<uint8_t, 16> stored76{};
    uint64_t gameIdentifier = 0;
    std::optional<std::string> displayName;
    uint64_t stored104 = 0;
    uint64_t functionUsageMask = ~uint64_t{0};
    uint32_t stored120 = 0;
    uint32_t debuggerPort = 6502;
    std::vector<uint32_t> roomOrder;
    float framesPerSecond = 60.0f;
};

// tag "GEN8" by default; the header pass also takes "GEN7" and "GENL".
void WriteGeneralSettings(GameFileBuilder& builder, const GeneralSettings& settings, std::string_view tag = "GEN8");

// Option flags of the new form of the options chunk.
struct OptionFlag {
    static constexpr uint32_t Fullscreen = 1u << 0;
    static constexpr uint32_t AudioGroups = 1u << 2;
    static constexpr uint32_t ShowCursor = 1u << 4;
    static constexpr uint32_t AltEnterFullscreen = 1u << 9;
    static constexpr uint32_t FreezeOnLostFocus = 1u << 15;
    static constexpr uint32_t ErrorsFatal = 1u << 21;
    static constexpr uint32_t CollisionCompatibility = 1u << 27;
    static constexpr uint32_t SandboxOff = 1u << 28;
    static constexpr uint32_t ArrayCopyOnWrite = 1u << 29;
};

// Words of the old form with a meaning to the runner.
struct OldOptionWord {
    static constexpr size_t Fullscreen = 0, AudioGroups = 2, ShowCursor = 4, WindowColour = 8, AltEnterFullscreen = 15,
                            FreezeOnLostFocus = 22, ErrorsFatal = 32;
};

struct GameOptions {
    bool oldForm = false;
    // New form (first word negative).
    int32_t marker = -1;
    uint32_t formVersion = 2;
    uint32_t flags = OptionFlag::ShowCursor | OptionFlag::AltEnterFullscreen | OptionFlag::ArrayCopyOnWrite;
    uint32_t word12 = 0;
    uint32_t stored16 = 100;
    uint32_t windowColour = 0xFFFFFF;
    std::array<uint8_t, 12> unused24{};
    uint32_t stored36 = 0;
    uint32_t stored40 = 0;
    std::array<uint8_t, 8> unused44{};
    uint32_t offset52 = 0;
    uint32_t stored56 = 0;
    // Old form (first word 0 or more): the 35 value words before the constant count.
    std::array<uint32_t, 35> oldWords = [] {
        std::array<uint32_t, 35> words{};
        words[OldOptionWord::ShowCursor] = 1;
        words[OldOptionWord::WindowColour] = 0xFFFFFF;
        words[OldOptionWord::AltEnterFullscreen] = 1;
        return words;
    }();
    // Both forms: {name, value} texts in chunk order.
    std::vector<std::pair<std::string, std::string>> constants;
};

void WriteOptions(GameFileBuilder& builder, const GameOptions& options);

struct LanguageTable {
    struct Language {
        std::optional<std::string> name;
        std::optional<std::string> region;
        std::vector<std::optional<std::string>> strings; // one per key; missing ones are written as 0
    };
    uint32_t word0 = 0;
    std::vector<std::optional<std::string>> keys;
    std::vector<Language> languages;
};

void WriteLanguages(GameFileBuilder& builder, const LanguageTable& table);
