#pragma once
// Backgrounds written into a file of their own with the texture-page entries they draw from, and
// loaded through the chunk dispatcher; the table is emptied after each test.

#include "Files/Background/Background_Main.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/GameFile/GameFile_Version.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Background.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

class BackgroundFileTest : public testing::Test {
public:
    void TearDown() override
    {
        Background_DeleteAll();
        g_GameMajorVersion = 0;
    }

    // The file of the backgrounds and the entries added so far; the next file starts empty.
    BuiltGameFile Build(const std::vector<std::optional<BackgroundEntry>>& backgrounds)
    {
        WriteBackgrounds(builder, backgrounds);
        WriteTexturePageEntries(builder, entries);
        builder.StringChunk();
        BuiltGameFile built = builder.Finish();
        builder = GameFileBuilder();
        entries = TexturePageEntries();
        return built;
    }

    // Dispatches the file's chunks (kept alive for the records' pointers); the console lines go to
    // console.
    bool Load(std::vector<uint8_t> bytes, std::vector<std::string>* console = nullptr)
    {
        file = std::move(bytes);
        std::vector<std::string> lines;
        BuiltinCapture capture(nullptr, console != nullptr ? console : &lines);
        return ProcessGameChunks(file.data(), static_cast<uint32_t>(file.size()));
    }

    // A page entry of the next file, width x height at the record's place.
    GameFileBuilder::Label Entry(int16_t width, int16_t height, TexturePageEntryRecord record = {})
    {
        record.width = record.cropWidth = record.fullWidth = width;
        record.height = record.cropHeight = record.fullHeight = height;
        return entries.Add(builder, record);
    }

    GameFileBuilder builder;
    TexturePageEntries entries;
    std::vector<uint8_t> file;
};
