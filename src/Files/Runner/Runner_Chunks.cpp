#include "Files/Runner/Runner_Chunks.h"

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/VM_Verify.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/GameFile/GameFile_Tables.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_TextureGroup.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Object/Object_Class.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Code.h"
#include "Files/Runner/Runner_Code_Texture.h"
#include "Files/Runner/Runner_GlobalObject.h"
#include "Files/Script/Script_Main.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Tags/TagManager.h"
#include "Files/TimeLine/AnimCurve_Load.h"
#include "Files/TimeLine/Sequence_Load.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <iterator>
#include <vector>

namespace {
constexpr size_t kMessageBytes = 1024;

bool LANG_Load(const FormChunk& chunk)
{
    if (!Language_Load(chunk.body, chunk.length, chunk.data, chunk.size))
        Form_LoadError("bad localisation tables");
    return !Form_LoadFailed();
}

// The general settings, then the game-speed clock at the frame rate they give.
bool GEN8_LoadWithRate(const FormChunk& chunk)
{
    if (!GEN8_Load(chunk))
        return false;
    if (g_GeneralSettings.gameSpeedGiven)
        GameSpeedTimer::SetFPS(g_GeneralSettings.gameSpeedFPS);
    return true;
}

bool NINE_Load(const FormChunk&)
{
    DebugConsole.Output("Nine-slice resource type not handled yet\n");
    return true;
}

// The options, then the draw colour they may give.
bool OPTN_LoadWithColour(const FormChunk& chunk)
{
    const bool loaded = Option_Load(chunk);
    if (g_Options.drawColourGiven)
        GR_SetColourWord(g_Options.drawColour);
    return loaded;
}

// The embedded images, then the particle shapes they replace.
bool EMBI_LoadWithShapes(const FormChunk& chunk)
{
    const bool loaded = EMBI_Load(chunk);
    Particles_FindShapeImages();
    return loaded;
}

struct ChunkHandler {
    uint32_t tag;
    // Null: nothing to do here, because the header pass read the chunk or the chunk is not needed.
    ChunkLoader loader;
    bool needsAudioGroups; // loaded only when the options enabled audio groups
};

constexpr ChunkHandler kChunkHandlers[] = {
    {Form_Tag("GEN8"), GEN8_LoadWithRate, false},   // general settings and the game speed
    {Form_Tag("OPTN"), OPTN_LoadWithColour, false}, // game options and constants
    {Form_Tag("LANG"), LANG_Load, false},           // localisation tables
    {Form_Tag("EXTN"), Extension_LoadChunk, false}, // extension packages
    {Form_Tag("SOND"), Audio_Load, false},          // sounds
    {Form_Tag("AGRP"), AudioGroup_Load, true},      // audio groups
    {Form_Tag("SPRT"), Sprite_Load, false},         // sprites
    {Form_Tag("BGND"), Background_Load, false},     // backgrounds and tile sets
    {Form_Tag("PATH"), Path_LoadChunk, false},      // paths
    {Form_Tag("SCPT"), Script_Load, false},         // scripts
    {Form_Tag("GLOB"), GLOB_Load, false},           // global-initialisation code list
    {Form_Tag("ZVEN"), ZVEN_Load, false},           // game-end code list
    {Form_Tag("SHDR"), Shader_Load, false},         // shaders
    {Form_Tag("FONT"), Font_Load, false},           // fonts
    {Form_Tag("TMLN"), TimeLine_Load, false},       // timelines
    {Form_Tag("OBJT"), Object_Load, false},         // object types
    {Form_Tag("FEDS"), FX_Load, false},             // filter and effect definitions
    {Form_Tag("ACRV"), AnimCurve_Load, false},      // animation curves
    {Form_Tag("SEQN"), Sequence_Load, false},       // sequences
    {Form_Tag("TAGS"), Tags_LoadChunk, false},      // asset tags
    {Form_Tag("ROOM"), Room_LoadChunk, false},      // rooms
    {Form_Tag("EMBI"), EMBI_LoadWithShapes, false}, // embedded images, some replacing particle shapes
    {Form_Tag("TPAG"), TPAG_Load, false},           // texture-page entries, for "TXTR"
    {Form_Tag("TGIN"), TGIN_Load, false},           // texture group information
    {Form_Tag("CODE"), CODE_Load, false},           // code entries and the conversion of older bytecode
    {Form_Tag("VARI"), nullptr, false},             // read by the header pass
    {Form_Tag("FUNC"), FUNC_Load, false},           // function references and code locals
    {Form_Tag("STRG"), nullptr, false},             // read by the header pass
    {Form_Tag("TXTR"), TXTR_Load, false},           // texture pages
    {Form_Tag("AUDO"), Audio_WAVs, false},          // embedded audio data
    {Form_Tag("FEAT"), FEAT_Load, false},           // feature names
    {Form_Tag("NINE"), NINE_Load, false},           // nine-slice resources, not handled yet
    {Form_Tag("DAFL"), nullptr, false},             // known, not needed
    {Form_Tag("HELP"), nullptr, false},             // known, not needed
    {Form_Tag("STAT"), nullptr, false},             // known, not needed
    {Form_Tag("RASP"), nullptr, false},             // known, not needed
    {Form_Tag("PSPS"), nullptr, false},             // known, not needed
};
static_assert(std::size(kChunkHandlers) == 37);

const ChunkHandler* FindHandler(uint32_t tag)
{
    for (const ChunkHandler& handler : kChunkHandlers)
        if (handler.tag == tag)
            return &handler;
    return nullptr;
}

bool ProcessChunks(uint8_t* data, uint32_t size)
{
    ErrorConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(data), size);
    Option_SetDefaults();
    Runner_ClearChunkTables();
    Font_Init();
    Sprite_Init();
    Background_DeleteAll();
    if (Runner_IsNewerGame()) {
        g_CameraManager.Reset();
        Room_CreateDefaultViewCamera();
    }
    Form_BeginLoad(data, size);
    Form_BeginGlobalObjects();
    if (data == nullptr)
        return false;

    std::vector<FormChunkEntry> chunks;
    char message[kMessageBytes];
    if (!Form_ReadChunkTable(ByteReader(data, size), chunks, message, sizeof message)) {
        Form_LoadError("%s", message);
        return false;
    }

    bool result = true;
    for (const FormChunkEntry& chunk : chunks) {
        const FormTagText name = Form_TagText(chunk.tag);
        ErrorConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", name.text, chunk.length,
                             static_cast<double>(static_cast<float>(chunk.length) / 1048576.0f));
        if (chunk.length == 0)
            continue;
        const ChunkHandler* handler = FindHandler(chunk.tag);
        if (handler == nullptr) {
            Form_UnknownChunk(chunk.tag);
            result = false;
            continue;
        }
        if (handler->loader == nullptr || (handler->needsAudioGroups && !g_Options.audioGroupsEnabled))
            continue;
        Form_SetCurrentChunk(chunk.tag);
        handler->loader({data, size, data + chunk.offset, chunk.length});
        Form_SetCurrentChunk(0);
        if (Form_LoadFailed())
            return false;
    }
    return result;
}
} // namespace

void Runner_ClearChunkTables()
{
    Form_ClearTables();
    TXTR_Free();
    TextureGroup_FreeAll();
    EMBI_Free();
    Particles_ForgetShapeImages();
}

bool ProcessGameChunks(uint8_t* data, uint32_t size)
{
    const bool result = ProcessChunks(data, size);
    Form_EndGlobalObjects();
    return result;
}

bool LoadGameData()
{
    ErrorConsole->Output("LoadGameData()\n");
    // Each code entry is verified before it first runs (VM_VerifyBeforeRun): code that the
    // interpreter could not run soundly stops the game then, and the load walks no instruction.
    VM_ForgetVerifiedCode();
    return ProcessGameChunks(g_pGameFile, g_GameFileSize);
}
