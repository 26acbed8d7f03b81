// Register scripts through the session: parsed and rendered, or refused naming the line.
#include "app/session/script_render.h"

#include <gtest/gtest.h>

namespace kovtest {
namespace {

TEST(ScriptRender, RendersTheScriptsLengthAtItsRate) {
    const auto sound = kov::RenderRegisterScript("rate 49716\nlength 5\n3 a0 44\n", "song.txt");
    EXPECT_EQ(sound.rate, 49716u);
    EXPECT_EQ(sound.samples.size(), 5u);
}

TEST(ScriptRender, AMalformedScriptIsRefusedWithItsSourceAndLine) {
    try {
        kov::RenderRegisterScript("rate 49716\nlength x\n", "song.txt");
        ADD_FAILURE() << "accepted";
    } catch (const kov::ScriptFailure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("song.txt:2:", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace kovtest
