#pragma once
// A scratch folder with a save area and a game folder, set as the file areas while it lives.

#include "Files/Support/LoadSave.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class FileAreas {
public:
    FileAreas()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv_osb_XXXXXX").string();
        root = mkdtemp(pattern.data());
        save = root / "save";
        game = root / "game";
        std::filesystem::create_directories(save);
        std::filesystem::create_directories(game);
        LoadSave_SetSaveDirectory(save.c_str());
        LoadSave_SetBundleDirectory(game.c_str());
    }
    ~FileAreas()
    {
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetBundleDirectory(nullptr);
        std::filesystem::remove_all(root);
    }
    static void Write(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

    std::filesystem::path root, save, game;
};
