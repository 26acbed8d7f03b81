// A fresh simulated PC and a fresh player for each test, with a record of what reached the bus.
#ifndef KOV_TESTS_SIM_FIXTURE_H
#define KOV_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/session/module_memory.h"
#include "platform/sim/machine.h"
#include "player/player.h"
#include "player/state.h"

namespace kovtest {

struct OplWriteRecord {
    std::uint8_t reg;
    std::uint8_t value;
    bool operator==(const OplWriteRecord&) const = default;
};

class SimTest : public ::testing::Test {
  protected:
    explicit SimTest(sim::MachineOptions options = {}) : machine_(options), scope_(machine_) {
        Player = PlayerState{};
        machine_.set_bus_observer([this](const sim::BusEvent& e) { bus_.push_back(e); });
        machine_.opl2().set_listener([this](sim::Ticks, std::uint8_t r, std::uint8_t v) {
            opl_.push_back({r, v});
        });
    }

    void ClearRecords() {
        bus_.clear();
        opl_.clear();
    }

    // Installs the player and starts `module` (kept alive by the fixture); returns the status.
    std::uint8_t InstallAndStart(const std::vector<std::uint8_t>& module) {
        InstallPlayer();
        memory_ = kov::ModuleMemory(module);
        return StartModule(memory_.data());
    }

    // Lets `n` timer interrupts happen.
    void RunInterrupts(int n) {
        for (int i = 0; i < n; ++i) machine_.IdleUntilInterrupt();
    }

    // Runs interrupts, collecting the OPL writes of each one separately.
    std::vector<std::vector<OplWriteRecord>> TickWrites(int n) {
        std::vector<std::vector<OplWriteRecord>> ticks;
        for (int i = 0; i < n; ++i) {
            opl_.clear();
            machine_.IdleUntilInterrupt();
            ticks.push_back(opl_);
        }
        return ticks;
    }

    // Ports written, in order, with their values (bus events of kind Out).
    std::vector<std::pair<std::uint16_t, std::uint8_t>> PortWrites() const {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> w;
        for (const auto& e : bus_) {
            if (e.kind == sim::BusEvent::Out)
                w.emplace_back(static_cast<std::uint16_t>(e.address), e.value);
        }
        return w;
    }

    sim::Machine machine_;
    sim::MachineScope scope_;
    std::vector<sim::BusEvent> bus_;
    std::vector<OplWriteRecord> opl_;
    std::vector<std::uint8_t> memory_;
};

}  // namespace kovtest

#endif
