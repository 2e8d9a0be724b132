/*
 * Generates a game folder as text: one assembly file per script, one for the room's ending code,
 * and a game.json that names them. The lists for game.json grow in the same loop that writes the
 * script files, so names and files stay in step. game.json is written last, once both lists are
 * complete.
 */
#include "ScriptsGame.h"

#include <fstream>

namespace {
constexpr int kScripts = 15000;
constexpr int kBlocksPerScript = 170;
} // namespace

const char* const kEndingRoomCode = ".code rm_only_create\n    call.i game_end, 0\n    popz.v\n    exit.i\n";

void WriteBenchFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string EndingRoom()
{
    return R"("rooms": [{"name": "rm_only", "creationCode": "rm_only_create"}])";
}

void MakeScriptsGame(const std::filesystem::path& folder, bool endLast)
{
    std::filesystem::create_directories(folder);
    std::string scripts = "[";
    // end.zasm enters the list once, at the front here or at the back after the loop.
    std::string code = endLast ? "[" : R"(["end.zasm", )";
    for (int i = 0; i < kScripts; ++i) {
        const std::string name = "s" + std::to_string(i);
        std::string text =
            ".code zvl_Script_" + name + " args=1 locals=1\n    push.v argument.argument0\n    pop.v.v local.a\n";
        for (int j = 0; j < kBlocksPerScript; ++j) {
            // The constant differs in every block of the game because j stays below 1000: script
            // 2, block 5 pushes 2005.
            text += "    push.v local.a\n    push.i " + std::to_string(i * 1000 + j) +
                    "\n    add.i.v\n    pop.v.v self.v" + std::to_string(j % 50) + "\n";
            // True for 9 of the 170 blocks (0, 20, up to 160). The modulo makes the last script
            // call s0, so each callee exists.
            if (j % 20 == 0)
                text += "    push.s \"text " + std::to_string(i) + " " + std::to_string(j) +
                        "\"\n    conv.s.v\n    call.i s" + std::to_string((i + 1) % kScripts) + ", 1\n    popz.v\n";
        }
        text += "    push.v local.a\n    ret.v\n";
        WriteBenchFile(folder / (name + ".zasm"), text);
        scripts += std::string(i > 0 ? "," : "") + R"({"name": ")" + name + R"("})";
        code += std::string(i > 0 ? ", " : "") + R"(")" + name + R"(.zasm")";
    }
    code += endLast ? R"(, "end.zasm"])" : "]";
    WriteBenchFile(folder / "end.zasm", kEndingRoomCode);
    WriteBenchFile(folder / "game.json", R"({"settings": {"name": "Scripts", "rooms": [0]}, "code": )" + code +
                                             ", \"scripts\": " + scripts + "], " + EndingRoom() + "}");
}
