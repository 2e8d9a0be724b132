/*
 * Answers questions about the machine, the user's locale and the pause state, mostly by reshaping
 * what the host layer reports into numbers, codes and text. The pause state is two flags shared by
 * the pause functions: a request waits in one until the per-frame update moves it to the other,
 * which is the one reported. Language lookups go from code to identifier and back, so several
 * locale codes can end in one answer.
 */
#include "Files/Support/Support_OS.h"

#include "Files/Base/Console.h"
#include "Host/Os/System.h"
#include "Host/Os/System_MachineId.h"
#include "Host/Window/Display.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
bool g_pauseRequested = false;
bool g_pauseActive = false;

struct LanguageRow {
    int id;
    const char* code;
};

// Primary language identifiers and their codes, searched in order. Identifier 3 appears twice
// with the same code, and 46 as both "dsb" and "hsb": the first row wins, so 46 reads "dsb".
constexpr LanguageRow kLanguages[] = {
    {54, "af"},   {28, "sq"},  {132, "gsw"}, {94, "am"},   {1, "ar"},    {43, "hy"},  {77, "as"},   {44, "az"},
    {109, "ba"},  {45, "eu"},  {35, "be"},   {69, "bn"},   {126, "br"},  {2, "bg"},   {146, "ku"},  {92, "chr"},
    {3, "ca"},    {4, "zh"},   {131, "co"},  {26, "hr"},   {5, "cs"},    {6, "da"},   {140, "prs"}, {101, "dv"},
    {19, "nl"},   {9, "en"},   {37, "et"},   {56, "fo"},   {100, "fil"}, {11, "fi"},  {12, "fr"},   {98, "fy"},
    {86, "gl"},   {55, "ka"},  {7, "de"},    {8, "el"},    {111, "kl"},  {71, "gu"},  {104, "ha"},  {117, "haw"},
    {13, "he"},   {57, "hi"},  {14, "hu"},   {15, "is"},   {112, "ig"},  {33, "id"},  {93, "iu"},   {60, "ga"},
    {52, "xh"},   {53, "zu"},  {16, "it"},   {17, "ja"},   {75, "kn"},   {63, "kk"},  {83, "kh"},   {134, "qut"},
    {135, "rw"},  {87, "kok"}, {18, "ko"},   {64, "ky"},   {84, "lo"},   {38, "lv"},  {39, "lt"},   {46, "dsb"},
    {110, "lb"},  {47, "mk"},  {62, "ms"},   {76, "ml"},   {58, "mt"},   {129, "mi"}, {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"},  {97, "ne"},   {20, "no"},   {130, "oc"},  {72, "or"},  {99, "ps"},   {21, "pl"},
    {22, "pt"},   {103, "ff"}, {70, "pa"},   {107, "quz"}, {24, "ro"},   {23, "rm"},  {25, "ru"},   {133, "sah"},
    {59, "smn"},  {79, "sa"},  {108, "nso"}, {50, "tn"},   {91, "si"},   {27, "sk"},  {36, "sl"},   {10, "es"},
    {65, "sw"},   {29, "sv"},  {90, "syr"},  {40, "tg"},   {95, "tzm"},  {73, "ta"},  {68, "tt"},   {74, "te"},
    {30, "th"},   {81, "bo"},  {115, "ti"},  {31, "tr"},   {66, "tk"},   {34, "uk"},  {46, "hsb"},  {32, "ur"},
    {128, "ug"},  {67, "uz"},  {3, "ca"},    {42, "vi"},   {82, "cy"},   {136, "wo"}, {120, "ii"},  {106, "yo"},
};
// Fails the build when a row is lost or added by accident.
static_assert(sizeof kLanguages / sizeof kLanguages[0] == 120);

// Locale language codes whose primary language the table lists under another code.
constexpr LanguageRow kLanguageAliases[] = {{20, "nb"}, {20, "nn"}, {83, "km"}};

// Process scheduling niceness for the priority levels -3 to 3.
constexpr int kNiceByPriority[] = {19, 10, 5, 0, -5, -10, -20};

// Copies the text into a block of its own, so the result outlives the string it was built from.
char* NewText(const std::string& text)
{
    return KKStrDup(text.c_str());
}

// A quote or backslash inside the text would otherwise end or alter the JSON string it is put in:
// a"b becomes a\"b.
std::string JsonEscaped(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}
} // namespace

void OS_RequestPauseEvent()
{
    g_pauseRequested = true;
}

void OS_SetPauseEvent()
{
    g_pauseActive = true;
}

void OS_PauseHook() {}

void OS_UpdatePauseEvent()
{
    OS_PauseHook();
    // The request is tested first, so one that arrives while the flag is active keeps it set
    // without a gap. A single request is active from the next update until the one after it, where
    // the other branch clears it.
    if (g_pauseRequested) {
        DebugConsole.Output("Pause event has been registered for this frame\n");
        g_pauseActive = true;
        g_pauseRequested = false;
    } else if (g_pauseActive) {
        DebugConsole.Output("Pause event has been unregistered\n");
        g_pauseActive = false;
    }
}

bool OS_IsPaused()
{
    return g_pauseActive;
}

double OS_GetType()
{
    return OS_TYPE_WINDOWS;
}

double OS_GetDevice()
{
    return -1.0;
}

double OS_GetCPUDetails()
{
    return 0.0;
}

bool OS_IsNetworkConnected()
{
    return host::HasNetworkConnection();
}

const char* OS_LanguageCodeOf(int primaryLanguage)
{
    // The search stops at the first match, so the order of the rows decides between codes that
    // share an identifier.
    for (const LanguageRow& row : kLanguages)
        if (row.id == primaryLanguage)
            return row.code;
    return "--";
}

int OS_PrimaryLanguageOf(const char* code)
{
    if (code == nullptr)
        return -1;
    // The comparison is exact and case-sensitive. The main table comes first, so an alias counts
    // only for a code the table lacks.
    for (const LanguageRow& row : kLanguages)
        if (std::strcmp(row.code, code) == 0)
            return row.id;
    for (const LanguageRow& row : kLanguageAliases)
        if (std::strcmp(row.code, code) == 0)
            return row.id;
    return -1;
}

const char* OS_GetLanguage()
{
    std::string language, region;
    if (!host::UserLocale(&language, &region))
        return "--";
    // Going to the identifier and back settles on one code for each language: "nb" gives 20 and
    // returns as "no", "km" gives 83 and returns as "kh", and "hsb" gives 46 and returns as "dsb".
    // An unknown code gives -1, which no row has, so the answer is "--".
    return OS_LanguageCodeOf(OS_PrimaryLanguageOf(language.c_str()));
}

char* OS_GetRegion()
{
    std::string language, region;
    host::UserLocale(&language, &region);
    return NewText(region);
}

double OS_GetVersion()
{
    int major, minor;
    if (!host::KernelVersion(&major, &minor))
        return -1.0;
    // Kernel 5.15, for example, gives 5 * 65536 + 15 = 327695.
    return static_cast<double>(major) * 65536.0 + minor;
}

char* OS_GetMachineId()
{
    std::string id;
    // The fallback is copied as well, so the caller frees the result the same way in both cases.
    return NewText(host::MachineId(&id) ? id : std::string("NOT SUPPORTED"));
}

float DisplayGetDpiX()
{
    return host::DisplayDpiX();
}

float DisplayGetDpiY()
{
    return host::DisplayDpiY();
}

void OS_GetCPUCounts(int* cores, int* logical)
{
    host::ProcessorCounts(cores, logical);
}

char* OS_GetCPUJson()
{
    int cores, logical;
    OS_GetCPUCounts(&cores, &logical);
    uint64_t memory;
    int load;
    host::MemoryStatus(&memory, &load);
    std::string brand = JsonEscaped(host::ProcessorBrand());
    // Two integers of at most 11 characters each bring this text to 35 characters, well within the
    // buffer.
    char counts[96];
    std::snprintf(counts, sizeof counts, "\"cpuN\" : \"%d,%d\",", cores, logical);
    // At most 52 characters: the memory size is padded to 16 hexadecimal digits and the load takes
    // up to 11.
    char figures[96];
    std::snprintf(figures, sizeof figures, "\"phyM\" : \"0x%016llx\",\"ldM\" : \"%d\",",
                  static_cast<unsigned long long>(memory), load);
    // Members only, without braces, so the caller has to place them inside an object.
    return NewText("\"cpu\" : \"" + brand + "\"," + counts + "\"w64\" : \"64\"," + figures);
}

bool OS_SetProcessPriority(int priority)
{
    // Also guards the table index below, which has only seven entries.
    if (priority < -3 || priority > 3)
        return false;
    // Level -3 reads entry 0, niceness 19, and level 3 reads entry 6, niceness -20. Systems
    // commonly reserve negative niceness for privileged processes, so the levels above 0 may well
    // be refused.
    return host::SetProcessNice(kNiceByPriority[priority + 3]);
}
