/*
 * Checks that start-up connects the engine's hooks, the function pointers and tables of them that
 * its modules call through. Runner_InstallServices fills them, and Runner_MissingServices names
 * the unset ones in one comma-separated string that is empty when nothing is missing. One test
 * clears whole groups and compares the full list, another clears a single hook at a time from a
 * freshly installed state, and the last shows message boxes through the installed hook and
 * compares their titles. The fixture copies hook globals by value before a test and writes those
 * copies back afterwards.
 */
#include "Files/Buffer/Buffer_GraphicsHooks.h"
#include "Files/Buffer/Buffer_SaveHooks.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Code/VM_Services.h"
#include "Files/Debug/Debug_RunnerHooks.h"
#include "Files/Function/Function_RunnerHooks.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics/Graphics_ParticleHooks.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/IO/IO_XInput.h"
#include "Files/Object/Object_AsyncEvent.h"
#include "Files/Object/Object_PhysicsHooks.h"
#include "Files/Object/Object_SkeletonHooks.h"
#include "Files/Room/Room_CameraHooks.h"
#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Room/Room_SequenceHooks.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Runner/Runner_Services.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Render.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Function/Function_Resource_Sprite_Http.h"
#include "Files/Sprite/Sprite_SequenceHooks.h"
#include "Files/Sprite/Sprite_SkeletonHooks.h"
#include "Files/Support/Support_GameFolders.h"
#include "Files/Support/Support_Stream.h"
#include "Files/TimeLine/Sequence_AudioHooks.h"
#include "Files/Variable/Variable_DisplayHooks.h"
#include "Files/Base/Clock.h"
#include "Files/Base/Console.h"
#include "Host/Audio/MediaCommands.h"
#include "Host/Media/MediaSoundOutput.h"
#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"
#include "Host/Window/WindowCaption.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Report.h"
#include "multiplayer/Rollback_FrameServices.h"
#include "multiplayer/Rollback_LaunchParameters.h"
#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// What start-up changes, put back after each test.
class RunnerServices : public testing::Test {
protected:
    // Takes the copies before the test body touches anything. Whole structs are copied, so a test
    // may null a single member and one assignment in TearDown undoes it.
    void SetUp() override
    {
        m_tick = g_RunTickServices;
        m_save = g_SaveGameHooks;
        // This hook and the few after it sit behind a getter and a setter rather than in a global,
        // so they are saved and restored through that pair.
        m_pump = host::GetMessagePump();
        m_clock = Run_GetClock();
        m_messageBox = Message_GetBoxShow();
        m_outOfMemory = MemoryManager::GetOutOfMemoryHook();
        m_allocatorMessages = MemoryManager_GetMessageOutput();
        m_collector = g_GCEngineHooks;
        m_vm = g_VMServices;
        m_debug = g_VMDebugHooks;
        m_audioFrameRate = g_SoundHardwareFrameRate;
        m_audioOverlays = g_AudioOverlayDraw;
        m_sequenceAudio = g_SequenceAudioHooks;
        m_skeletons = g_SpriteSkeletonHooks;
        m_particles = g_ParticleDrawHooks;
        m_buffers = g_BufferGraphicsHooks;
        m_drawing = g_GraphicsRunnerHooks;
        m_library = g_LibraryRunnerHooks;
        m_debugger = g_DebuggerRunnerHooks;
        m_layerEffects = g_LayerEffectHooks;
        m_roomCameras = g_RoomCameraHooks;
        m_layerSequences = g_LayerSequenceHooks;
        m_spriteSequences = g_SpriteSequenceHooks;
        m_rollbackFrame = g_RollbackFrameServices;
    }
    // Mirrors SetUp entry for entry. A hook that is saved there needs its line here as well, or
    // what a test did to it carries over into the next test in the same process.
    void TearDown() override
    {
        g_RunTickServices = m_tick;
        g_SaveGameHooks = m_save;
        host::SetMessagePump(m_pump);
        Run_SetClock(m_clock);
        Message_SetBoxShow(m_messageBox);
        MemoryManager::SetOutOfMemoryHook(m_outOfMemory);
        MemoryManager_SetMessageOutput(m_allocatorMessages);
        g_GCEngineHooks = m_collector;
        g_VMServices = m_vm;
        g_VMDebugHooks = m_debug;
        g_SoundHardwareFrameRate = m_audioFrameRate;
        g_AudioOverlayDraw = m_audioOverlays;
        g_SequenceAudioHooks = m_sequenceAudio;
        g_SpriteSkeletonHooks = m_skeletons;
        g_ParticleDrawHooks = m_particles;
        g_BufferGraphicsHooks = m_buffers;
        g_GraphicsRunnerHooks = m_drawing;
        g_LibraryRunnerHooks = m_library;
        g_DebuggerRunnerHooks = m_debugger;
        g_LayerEffectHooks = m_layerEffects;
        g_RoomCameraHooks = m_roomCameras;
        g_LayerSequenceHooks = m_layerSequences;
        g_SpriteSequenceHooks = m_spriteSequences;
        g_RollbackFrameServices = m_rollbackFrame;
    }

    // These are copies and not pointers to the globals, because the tests overwrite the globals in
    // place and a pointer would then see only the cleared values.
    RunTickServices m_tick;
    SaveGameHooks m_save{};
    host::MessagePump m_pump = nullptr;
    // Only the address of the clock is kept. Restoring it reinstalls the same clock object but
    // does not rewind any state inside it.
    RunClock* m_clock = nullptr;
    MessageBoxShow m_messageBox = nullptr;
    OutOfMemoryHook m_outOfMemory = nullptr;
    MemoryMessageOutput m_allocatorMessages = nullptr;
    GCEngineHooks m_collector;
    VMServices m_vm;
    VMDebugHooks m_debug;
    // The two audio hooks are single function pointers without a struct around them, hence the
    // spelled-out types.
    float (*m_audioFrameRate)() = nullptr;
    void (*m_audioOverlays)(uint32_t) = nullptr;
    SequenceAudioHooks m_sequenceAudio;
    SpriteSkeletonHooks m_skeletons;
    ParticleDrawHooks m_particles;
    BufferGraphicsHooks m_buffers;
    GraphicsRunnerHooks m_drawing;
    LibraryRunnerHooks m_library;
    DebuggerRunnerHooks m_debugger;
    LayerEffectHooks m_layerEffects;
    RoomCameraHooks m_roomCameras;
    LayerSequenceHooks m_layerSequences;
    SpriteSequenceHooks m_spriteSequences;
    RollbackFrameServices m_rollbackFrame;
};
} // namespace

// Clears the hooks, expects the check to name what is gone, then installs the services and expects
// an empty list. The first half matters as much as the second: without it, a check that overlooked
// a hook would still report nothing missing after the install and the test would pass.
TEST_F(RunnerServices, StartUpSetsEverySeam)
{
    // Assigning a default-constructed struct clears a whole group in one step, including members
    // added to it later.
    g_RunTickServices = RunTickServices{};
    g_SaveGameHooks = SaveGameHooks{};
    host::SetMessagePump(nullptr);
    Run_SetClock(nullptr);
    Message_SetBoxShow(nullptr);
    MemoryManager::SetOutOfMemoryHook(nullptr);
    MemoryManager_SetMessageOutput(nullptr);
    // Only these four members of the collector's hooks are cleared, and the other members of the
    // struct keep their values. They account for four names in the list: the collector's room
    // test, the layer-script instance, the camera-script instance and the collector frame rate.
    g_GCEngineHooks.roomExists = nullptr;
    g_GCEngineHooks.layerScriptSelf = nullptr;
    g_GCEngineHooks.cameraScriptSelf = nullptr;
    g_GCEngineHooks.frameRate = nullptr;
    g_VMServices = VMServices{};
    g_VMDebugHooks = VMDebugHooks{};
    g_SoundHardwareFrameRate = nullptr;
    g_AudioOverlayDraw = nullptr;
    g_AudioDebugDrawing = AudioDebugDrawing{};
    g_SequenceAudioHooks = SequenceAudioHooks{};
    // The instance skeleton hooks are left alone here. The list still names skeletal animation,
    // since one unset hook of a group is enough for the name to appear.
    g_SpriteSkeletonHooks = SpriteSkeletonHooks{};
    g_ParticleDrawHooks = ParticleDrawHooks{};
    g_AsyncEventHooks = AsyncEventHooks{};
    g_PhysicsHooks = PhysicsHooks{};
    g_BufferGraphicsHooks = BufferGraphicsHooks{};
    g_GraphicsRunnerHooks = GraphicsRunnerHooks{};
    g_DeviceFrameHooks = DeviceFrameHooks{};
    g_SpriteChangedHook = nullptr;
    host::SetMediaSoundOutputMaker(nullptr);
    g_StreamFileAreas = StreamFileAreas{};
    g_JoystickDeviceChange = nullptr;
    g_GameFolders = GameFolders{};
    // The two feeders have no name of their own in the list. They are reported as the audio render
    // step, together with the tick service of that name.
    Audio_SetRenderFeeders(nullptr, nullptr);
    g_LibraryRunnerHooks = LibraryRunnerHooks{};
    g_DebuggerRunnerHooks = DebuggerRunnerHooks{};
    g_LayerEffectHooks = LayerEffectHooks{};
    g_RoomCameraHooks = RoomCameraHooks{};
    g_LayerSequenceHooks = LayerSequenceHooks{};
    g_SpriteSequenceHooks = SpriteSequenceHooks{};
    g_VariableDisplayHooks = VariableDisplayHooks{};
    g_RollbackFrameServices = RollbackFrameServices{};
    g_RollbackLaunchParameters = RollbackLaunchParameters{};
    // The comparison covers wording, order and separators. The order is the check's own and not
    // the order of the clearing above: the out-of-memory report comes first although the tick
    // services were cleared first. Adjacent literals join into one string, so the line breaks
    // carry no meaning. A group with several hooks appears once, as the saved-game blocks do. A
    // newly checked hook needs its name added here at the place where the check reports it, and
    // its clearing added above.
    EXPECT_EQ(Runner_MissingServices(),
              "out-of-memory report, allocator's messages, message pump, engine clock, message box, pointer input, "
              "frame messages, window size, "
              "display reset, "
              "frame begin, frame end, frame, virtual keys, audio tick, audio render step, audio frame rate, audio "
              "overlays, sequence audio, "
              "pending room, saved-game "
              "blocks, collector's room test, layer-script instance, camera-script instance, skeletal animation, "
              "particle drawing, asynchronous events on sequences, physics, buffers' surfaces and vertex buffers, "
              "layer effects, room cameras, sprite sequences, display variables, layer sequences, "
              "drawing's frame loop, device frame overlay, "
              "video update, "
              "downloaded sprites' bounding boxes, background downloads, media files' sound, "
              "stream files, joystick probe, game folders, instance by id, instance id, first instance "
              "of a target, with targets, variable read, variable write, variable read by target, variable write "
              "by target, target type name, refused write text, refused write count, script code, script name, "
              "script exists, script count, script by name, extension function by name, extension argument "
              "count, extension call, asset by name, method, object name, room name, timeline name, event name, "
              "current event, "
              "game end, interpreter's message pump, interpreter's clock, interpreter's sleep, native debugger "
              "stop, error box, debug-symbol reader, reference chain linker, breakpoint check, breakpoint hit, "
              "debugger connected, debugger "
              "error, profiler push, "
              "profiler pop, collector frame rate, command-line arguments, scheduler period, game save and load, "
              "draw-event switch, debugger's quit request, debugger's settings, rollback's simulated frame, "
              "rollback's launch parameters");

    // From here on the same hooks must be filled again by the one install call.
    EXPECT_TRUE(Runner_InstallServices());
    EXPECT_EQ(Runner_MissingServices(), "");
    EXPECT_NE(host::GetMessagePump(), nullptr);
    // Compared with the engine's own clock and not merely with null, as some other clock would
    // also pass a null test.
    EXPECT_EQ(Run_GetClock(), host::EngineClock());
    EXPECT_NE(Message_GetBoxShow(), nullptr);
    EXPECT_NE(MemoryManager::GetOutOfMemoryHook(), nullptr);
    EXPECT_TRUE(SaveGameHooks_EngineInstalled());
}

// Clears one hook at a time and expects exactly its name back. Because the whole string is
// compared, a case also fails when a second name turns up beside the expected one.
TEST_F(RunnerServices, TheCheckNamesASeamThatIsNotSet)
{
    // Stops the test early if installing fails at all, before the table is walked.
    ASSERT_TRUE(Runner_InstallServices());
    // Each row pairs the expected name with a function that unsets one hook. Names repeat where a
    // group has several hooks: the saved-game blocks appear three times, with setRunValues,
    // readGlobals and replaceRooms cleared in turn, to show that any one of those three makes the
    // group incomplete. In the same way skeletal animation is reported for a sprite hook and for
    // an instance hook, and the audio render step for the tick service and for a missing second
    // feeder.
    const struct {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer. They can therefore reach only globals and functions.
        void (*clear)();
    } cases[] = {
        {"message pump", [] { host::SetMessagePump(nullptr); }},
        {"engine clock", [] { Run_SetClock(nullptr); }},
        {"message box", [] { Message_SetBoxShow(nullptr); }},
        {"frame", [] { g_RunTickServices.frame = nullptr; }},
        {"virtual keys", [] { g_RunTickServices.drawVirtualKeys = nullptr; }},
        {"display reset", [] { g_RunTickServices.resetDevice = nullptr; }},
        {"pending room", [] { g_RunTickServices.handlePendingRoom = nullptr; }},
        {"collector's room test", [] { g_GCEngineHooks.roomExists = nullptr; }},
        {"layer-script instance", [] { g_GCEngineHooks.layerScriptSelf = nullptr; }},
        {"saved-game blocks", [] { g_SaveGameHooks.setRunValues = nullptr; }},
        {"saved-game blocks", [] { g_SaveGameHooks.readGlobals = nullptr; }},
        {"saved-game blocks", [] { g_SaveGameHooks.replaceRooms = nullptr; }},
        {"allocator's messages", [] { MemoryManager_SetMessageOutput(nullptr); }},
        {"pointer input", [] { g_RunTickServices.copyPointerInput = nullptr; }},
        {"camera-script instance", [] { g_GCEngineHooks.cameraScriptSelf = nullptr; }},
        {"with targets", [] { g_VMServices.gatherWithTargets = nullptr; }},
        {"script code", [] { g_VMServices.scriptCode = nullptr; }},
        {"game end", [] { g_VMServices.endGame = nullptr; }},
        {"interpreter's message pump", [] { g_VMServices.pumpMessages = nullptr; }},
        {"interpreter's clock", [] { g_VMServices.clockTime = nullptr; }},
        {"interpreter's sleep", [] { g_VMServices.sleep = nullptr; }},
        {"native debugger stop", [] { g_VMServices.breakIntoDebugger = nullptr; }},
        {"error box", [] { g_VMServices.runErrorDialog = nullptr; }},
        {"reference chain linker", [] { g_VMServices.linkCode = nullptr; }},
        {"breakpoint check", [] { g_VMDebugHooks.checkInstruction = nullptr; }},
        {"profiler pop", [] { g_VMDebugHooks.profilerPop = nullptr; }},
        {"collector frame rate", [] { g_GCEngineHooks.frameRate = nullptr; }},
        {"particle drawing", [] { g_ParticleDrawHooks.drawAtDepth = nullptr; }},
        {"asynchronous events on sequences", [] { g_AsyncEventHooks.sequences = nullptr; }},
        {"buffers' surfaces and vertex buffers", [] { g_BufferGraphicsHooks.readSurface = nullptr; }},
        {"layer effects", [] { g_LayerEffectHooks.isEffect = nullptr; }},
        {"layer effects", [] { g_LayerEffectHooks.callMethod = nullptr; }},
        {"room cameras", [] { g_RoomCameraHooks.keep = nullptr; }},
        {"sprite sequences", [] { g_SpriteSequenceHooks.load = nullptr; }},
        {"display variables", [] { g_VariableDisplayHooks.multisampleMask = nullptr; }},
        {"layer sequences", [] { g_LayerSequenceHooks.addRoomSequences = nullptr; }},
        {"drawing's frame loop", [] { g_GraphicsRunnerHooks.drainFreePools = nullptr; }},
        {"drawing's frame loop", [] { g_GraphicsRunnerHooks.frameCount = nullptr; }},
        {"drawing's frame loop", [] { g_GraphicsRunnerHooks.debuggerPaused = nullptr; }},
        {"device frame overlay", [] { g_DeviceFrameHooks.frameFinished = nullptr; }},
        {"skeletal animation", [] { g_SpriteSkeletonHooks.loadBlock = nullptr; }},
        {"skeletal animation", [] { g_InstanceSkeletonHooks.instances = nullptr; }},
        {"physics", [] { g_PhysicsHooks.createWorld = nullptr; }},
        {"physics", [] { g_PhysicsHooks.setVariable = nullptr; }},
        {"downloaded sprites' bounding boxes", [] { g_SpriteChangedHook = nullptr; }},
        {"media files' sound", [] { host::SetMediaSoundOutputMaker(nullptr); }},
        {"audio overlays", [] { g_AudioOverlayDraw = nullptr; }},
        {"audio overlays", [] { g_AudioDebugDrawing.drawText = nullptr; }},
        {"audio render step", [] { g_RunTickServices.audioRenderStep = nullptr; }},
        {"audio render step", [] { Audio_SetRenderFeeders(host::MediaRenderFeed, nullptr); }},
        {"joystick probe", [] { g_JoystickDeviceChange = nullptr; }},
        {"game folders", [] { g_GameFolders.saveDirectory = nullptr; }},
        {"command-line arguments", [] { g_LibraryRunnerHooks.parameterString = nullptr; }},
        {"scheduler period", [] { g_LibraryRunnerHooks.schedulerResolution = nullptr; }},
        {"game save and load", [] { g_LibraryRunnerHooks.queueGameLoadBuffer = nullptr; }},
        {"draw-event switch", [] { g_LibraryRunnerHooks.enableDrawEvent = nullptr; }},
        {"debugger's quit request", [] { g_DebuggerRunnerHooks.quitRequested = nullptr; }},
        {"debugger's settings", [] { g_DebuggerRunnerHooks.iniSettings = nullptr; }},
        {"rollback's simulated frame", [] { g_RollbackFrameServices.changeRoom = nullptr; }},
        {"rollback's launch parameters", [] { g_RollbackLaunchParameters.text = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installing again refills the hook that the previous row cleared. Without it the names
        // would pile up: the second row would report the message pump as well as the engine clock.
        ASSERT_TRUE(Runner_InstallServices());
        c.clear();
        // For the row that clears the frame hook the answer must be "frame" alone, without its
        // neighbours "frame begin" and "frame end", which are separate hooks.
        EXPECT_EQ(Runner_MissingServices(), c.name);
    }
}

// Shows the same text under a set caption and under none, and compares what reaches stderr byte
// for byte. Both caption and text contain multi-byte UTF-8 sequences, so a conversion along the
// way that altered them would show up.
TEST_F(RunnerServices, MessageBoxesAreTitledWithTheWindowCaption)
{
    // Keeps the run without a display for the whole test, so the box is expected as a line on
    // stderr and nobody has to close a window.
    ScopedNoDisplay headless;
    ASSERT_TRUE(Runner_InstallServices());
    // The literal is split after the last escape because a hex escape takes in as many hex digits
    // as follow. The letters b and e of the next word are hex digits and would otherwise become
    // part of the escape.
    const char* caption = "Jeu \xE2\x80\x94 \xC3\x9C"
                          "ber";
    const char* text = "Fehler: \xE2\x80\x9E"
                       "spiel.win\xE2\x80\x9C \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93";
    // The first row expects the caption itself as the title. The second has a null caption and
    // expects the fallback title.
    struct Case {
        const char* caption;
        std::string title;
    } cases[] = {{caption, caption}, {nullptr, "Made with Zorvane"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        host::SetWindowCaption(c.caption);
        // Capturing starts after the caption is set and ends right after the box returns, so the
        // comparison sees only what the box wrote.
        testing::internal::CaptureStderr();
        const int result = Message_Box(text);
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1);
        // The expected line is the title, a colon and a space, the text and one newline, with
        // nothing before or after it.
        EXPECT_EQ(shown, c.title + ": " + text + "\n");
    }
    // The caption is not among the things the fixture restores, so it is cleared here to keep it
    // out of later tests.
    host::SetWindowCaption(nullptr);
}
