// Background records copied from others: assignment, and the pixels of a game-file background read
// back from its page so that a copy owns them.

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Background/Background_Create.h"
#include "Files/Background/Background_Textures.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Graphics_API/Graphics_EntryImage.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"

#include <memory>

void Background_AssignRecord(CBackground& background, const CBackground& source)
{
    // Clear below would wipe the source's bitmap and size before they were copied.
    if (&background == &source)
        return;
    background.Clear();
    background.m_width = source.m_width;
    background.m_height = source.m_height;
    background.m_transparent = source.m_transparent;
    background.m_smooth = source.m_smooth;
    background.m_preload = source.m_preload;
    // Only an entry the source does not own is shared. An owned one is deleted with the source, so
    // the copy gets its own entry further down.
    if (!source.m_ownsEntry)
        background.m_pTPE = source.m_pTPE;
    if (source.m_pBitmap != nullptr)
        background.m_pBitmap = std::make_unique<CBitmap32>(*source.m_pBitmap);
    Background_CreateTexture(background);
    Background_CreateOwnEntry(background);
}

void Background_MakeBitmapFromPage(CBackground& background)
{
    if (background.m_pBitmap != nullptr || background.m_pTPE == nullptr)
        return;
    // Copied out before the pointer changes, because the last step still needs the old entry's
    // scale.
    const TexturePageEntry entry = TexturePageEntry_Read(background.m_pTPE);
    std::unique_ptr<CBitmap32> image = GR_Texture_ReadEntryImage(entry);
    if (image == nullptr)
        return;
    background.m_pBitmap = std::move(image);
    // Dropping the shared pointer lets Background_CreateOwnEntry get past its guard, which returns
    // early for an entry the record does not own. An owned entry stays set, to be deleted there.
    if (!background.m_ownsEntry)
        background.m_pTPE = nullptr;
    Background_CreateTexture(background);
    Background_CreateOwnEntry(background);
    TexturePageEntry_ScaleUp(background.m_pTPE, TexturePageEntry_Scale(entry));
}
