// A layer's effect as layers and their drawing see it: through the effects manager once start-up
// installed its hooks, none before.
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Shader/EffectsManager_LayerHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
// Tests here overwrite the global g_LayerEffectHooks, so this fixture puts the effects manager's
// hooks back after them. A test on these hooks outside the fixture would leave its fakes behind
// for the tests that follow.
class LayerEffectSeam : public testing::Test {
protected:
    void TearDown() override { FX_InstallLayerHooks(); }
};

// A made-up address that serves as an identity to pass and compare. Nothing may dereference it.
KKObjectBase* const kFakeEffectHost = reinterpret_cast<KKObjectBase*>(uintptr_t{0x1000});

TEST_F(LayerEffectSeam, WithoutHooksNoValueIsAnEffectAndNothingIsCalled)
{
    g_LayerEffectHooks = {};
    EXPECT_FALSE(FX_LayerHooksInstalled());
    RValue effect{};
    effect.kind = KIND_UNDEFINED;
    EXPECT_FALSE(Layer_IsEffect(&effect));
    EXPECT_EQ(Layer_EffectHost(&effect), nullptr);
    // This has no expectation of its own: it passes if the call returns although no hook is set.
    Layer_CallEffectHost(kFakeEffectHost, "layer_begin", 0, nullptr);
}

TEST_F(LayerEffectSeam, EachCallReachesItsHookWithItsArguments)
{
    // Static, so that lambdas without captures can write to them.
    static const RValue* s_asked = nullptr;
    static std::string s_called;
    static int32_t s_argc = -1;
    g_LayerEffectHooks.isEffect = [](const RValue* value) {
        s_asked = value;
        return true;
    };
    g_LayerEffectHooks.effectHost = [](const RValue* value) {
        s_asked = value;
        return kFakeEffectHost;
    };
    g_LayerEffectHooks.callMethod = [](KKObjectBase* host, const char* name, int32_t argc, RValue*) {
        s_called = host == kFakeEffectHost ? name : "another host";
        s_argc = argc;
    };
    // Hooks are set, but they are not the effects manager's, so the answer is still false.
    EXPECT_FALSE(FX_LayerHooksInstalled());
    RValue effect{};
    effect.kind = KIND_UNDEFINED;
    EXPECT_TRUE(Layer_IsEffect(&effect));
    EXPECT_EQ(s_asked, &effect);
    // Cleared so that the next check proves the effectHost hook ran, not isEffect before it.
    s_asked = nullptr;
    EXPECT_EQ(Layer_EffectHost(&effect), kFakeEffectHost);
    EXPECT_EQ(s_asked, &effect);
    RValue id{};
    Layer_CallEffectHost(kFakeEffectHost, "layer_end", 1, &id);
    EXPECT_EQ(s_called, "layer_end");
    EXPECT_EQ(s_argc, 1);
}

TEST_F(LayerEffectSeam, TheEffectsManagerAnswersOnceInstalled)
{
    g_LayerEffectHooks = {};
    FX_InstallLayerHooks();
    EXPECT_TRUE(FX_LayerHooksInstalled());
    RValue effect{};
    effect.kind = KIND_UNDEFINED;
    EXPECT_FALSE(Layer_IsEffect(&effect)) << "an undefined value is no effect instance";
    EXPECT_EQ(Layer_EffectHost(&effect), nullptr);
}
} // namespace
