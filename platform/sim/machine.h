// The simulated PC: one virtual clock, the devices on its I/O bus, the first megabyte of memory
// (interrupt vector table, BIOS data area), the processor's interrupt flag and its way of taking
// interrupts, and the DOS program's termination hooks.
//
// Everything runs on one thread. Time moves only when the program touches the bus (every port
// access costs one ISA cycle, ~1 us), waits (DelayMs) or idles; interrupts are delivered at
// those points, when the interrupt flag is set and the 8259 has an unmasked request that is not
// blocked by one in service. Taking an interrupt clears the interrupt flag, runs the handler that
// the vector table names, and restores the flag on return (iret), just as the processor does.
//
// Handlers are host functions registered at real-mode addresses: the BIOS's own at F000:xxxx,
// the program's at the program's segment. A vector that names an address with nothing
// registered is a machine fault (the real machine would run garbage).
#ifndef KOV_PLATFORM_SIM_MACHINE_H
#define KOV_PLATFORM_SIM_MACHINE_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/bios.h"
#include "platform/sim/clock.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/opl2.h"
#include "platform/sim/pic.h"
#include "platform/sim/pit.h"
#include "platform/sim/vga.h"

namespace sim {

// The physical address of a real-mode segment:offset.
inline std::uint32_t LinearAddress(FarPtr p) {
    return (static_cast<std::uint32_t>(p.segment) << 4) + p.offset;
}

// Thrown when the simulated program does something the real machine would crash on.
struct MachineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A MachineFault: interrupt handlers took so much of the time that the foreground (the program)
// was starved: over StarvationLimit of machine time it ran for less than a quarter of it.
// At the extreme each handler outlasts the period of its request and the PC hangs: at every return
// from the handler the next request is already pending. Short of that the program still crawls,
// too slowly to follow the display or the keyboard.
struct InterruptStorm : MachineFault {
    using MachineFault::MachineFault;
};

// Thrown by the program's end after the termination hooks have run; carries the exit code.
struct ProgramEnded {
    std::uint8_t code;
};

// One bus access, for observers (tests, traces).
struct BusEvent {
    enum Kind : std::uint8_t { In, Out, MemWrite } kind;
    Ticks time;
    std::uint32_t address;  // port number, or physical memory address
    std::uint16_t value;    // byte for ports, word for memory writes
    int interrupt_depth;    // 0 in the foreground
    bool interrupt_flag;    // the processor's interrupt flag at the access
};

// The general registers as a software interrupt (BIOS call) sees them.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

struct MachineOptions {
    bool opl_present = true;
};

class Machine {
  public:
    static constexpr std::uint16_t ProgramSegment = 0x0800;
    // The span of machine time over which the foreground's share of the processor is measured,
    // and the least share it may get before the machine counts as starved. Handlers of a module
    // that the structural check lets through take at most half of every timer period, even on the
    // slowest PC; this machine charges them only their bus time.
    static constexpr Ticks StarvationLimit = MasterHz;     // one second
    static constexpr Ticks MinForegroundShareDivisor = 4;  // a quarter

    explicit Machine(MachineOptions options = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- clock --------------------------------------------------------------------------------
    Ticks now() const { return now_; }
    // Moves time forward and delivers what falls due on the way (if the flag allows).
    void Wait(Ticks duration);
    // The foreground has nothing to do (as with `hlt`): time runs until the next interrupt has
    // been taken. A MachineFault if none can come.
    void IdleUntilInterrupt();

    // ---- bus ----------------------------------------------------------------------------------
    std::uint8_t In8(std::uint16_t port);
    void Out8(std::uint16_t port, std::uint8_t value);

    // ---- memory (real-mode physical addresses below 1 MiB) ------------------------------------
    std::uint8_t ReadByte(std::uint32_t address) const { return memory_.at(address); }
    std::uint16_t ReadWord(std::uint32_t address) const;
    void WriteByte(std::uint32_t address, std::uint8_t value) {
        memory_.at(address) = value;
        if (address >= Vga::TextMemoryAddress &&
            address < Vga::TextMemoryAddress + Vga::TextMemorySize) {
            vga_.TextWritten();
        }
    }
    void WriteWord(std::uint32_t address, std::uint16_t value);

    // ---- processor ----------------------------------------------------------------------------
    bool interrupt_flag() const { return interrupt_flag_; }
    void SetInterruptFlag(bool on);
    int interrupt_depth() const { return interrupt_depth_; }
    // Delivers pending hardware interrupts while the flag allows.
    void Poll();
    // Runs interrupt `vector` as the processor does (flag cleared, handler, flag restored).
    void Interrupt(std::uint8_t vector);
    // Registers host code at a real-mode address; returns the address.
    FarPtr RegisterCode(FarPtr at, std::function<void()> code);
    // The address of an interrupt entry stub that runs `handler` (one stub per handler).
    FarPtr EntryFor(InterruptHandler handler);
    void RequestChain(FarPtr target);

    // Registers for software interrupts: set them, call Interrupt(n), read the results.
    Registers regs;

    // ---- program end --------------------------------------------------------------------------
    ExitHook exit_hook() const { return exit_hook_; }
    void set_exit_hook(ExitHook hook) { exit_hook_ = hook; }
    // The program's SetTextBlink(false) is in force: its video mode sets are followed by the
    // BIOS's blink off.
    bool program_blink_off() const { return program_blink_off_; }
    void set_program_blink_off(bool off) { program_blink_off_ = off; }
    // Runs the termination-hook chain, then throws ProgramEnded{code}.
    [[noreturn]] void EndProgram(std::uint8_t code);

    // ---- devices and observers ----------------------------------------------------------------
    Pit& pit() { return pit_; }
    Pic& pic() { return pic_; }
    Opl2& opl2() { return opl2_; }
    Bios& bios() { return bios_; }
    Vga& vga() { return vga_; }
    Keyboard& keyboard() { return keyboard_; }
    // Counts hardware interrupts taken, per IRQ.
    std::uint64_t irq_count(int irq) const { return irq_count_[irq]; }
    void set_bus_observer(std::function<void(const BusEvent&)> f) { bus_observer_ = std::move(f); }
    // Called when a hardware interrupt is about to be taken, before the 8259 acknowledges it and
    // before its handler runs. The observer may throw to stop the run there (a tick or time limit
    // counted where the interrupt happens); the request then stays pending.
    void set_irq_observer(std::function<void(int irq)> f) { irq_observer_ = std::move(f); }

  private:
    void Advance(Ticks duration);
    void RaiseDueIrqs();
    void Run(FarPtr address);
    void Observe(BusEvent::Kind kind, std::uint32_t address, std::uint16_t value);

    Ticks now_ = 0;
    bool interrupt_flag_ = true;
    int interrupt_depth_ = 0;
    std::vector<std::uint8_t> memory_;
    std::map<std::uint32_t, std::function<void()>> code_;
    std::map<InterruptHandler, FarPtr> entries_;
    std::uint16_t next_entry_offset_ = 0x0100;
    std::optional<FarPtr> chain_;
    ExitHook exit_hook_ = nullptr;
    bool program_blink_off_ = false;
    std::uint64_t irq_count_[8] = {};
    // Machine time spent in hardware interrupt handlers entered from the foreground, in all, and
    // where the current measuring span began.
    Ticks handler_time_ = 0;
    Ticks span_start_ = 0;
    Ticks span_handler_time_ = 0;

    Pit pit_;
    Pic pic_;
    Opl2 opl2_;
    Bios bios_;
    Vga vga_;
    Keyboard keyboard_;
    std::function<void(const BusEvent&)> bus_observer_;
    std::function<void(int)> irq_observer_;
};

// The machine that the platform functions act on.
Machine& CurrentMachine();
// Makes `m` current for its lifetime (restoring the previous one afterwards).
class MachineScope {
  public:
    explicit MachineScope(Machine& m);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
};

}  // namespace sim

#endif
