// The session's runs of the player: each starts from a fresh PlayerState.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "app/session/module_memory.h"
#include "app/session/module_trace.h"
#include "fixture_file.h"
#include "player/state.h"

namespace kovtest {
namespace {

using Write = std::tuple<unsigned long, std::uint8_t, std::uint8_t>;

std::vector<Write> Trace(const std::vector<std::uint8_t>& memory, unsigned long ticks) {
    std::vector<Write> writes;
    kov::TraceRequest request;
    request.ticks = ticks;
    request.on_write = [&writes](unsigned long t, std::uint8_t r, std::uint8_t v) {
        writes.emplace_back(t, r, v);
    };
    EXPECT_EQ(kov::TraceModule(memory, request), StartStarted);
    return writes;
}

// Whatever an earlier run or test left in the player (here the state of a song in full play), a
// trace makes the writes of a first one.
TEST(Session, ATraceStartsFromAFreshPlayer) {
    const std::vector<std::uint8_t> bytes = FixtureBytes("demo.kov");
    const auto memory = kov::ModuleMemory(bytes);
    const auto first = Trace(memory, 60);
    ASSERT_FALSE(first.empty());
    Player.Installed = 1;
    Player.Playing = 1;
    Player.Speed = 1;
    Player.OrderPos = 3;
    EXPECT_TRUE(Trace(memory, 60) == first);
}

}  // namespace
}  // namespace kovtest
