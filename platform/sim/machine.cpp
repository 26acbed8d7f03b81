#include "platform/sim/machine.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace sim {

namespace {

std::string Hex(FarPtr p) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", p.segment, p.offset);
    return buf;
}

Machine* g_current = nullptr;

}  // namespace

Machine::Machine(MachineOptions options) : memory_(0x100000, 0), opl2_(options.opl_present) {
    bios_.PowerOn(*this);
    // The BIOS started counter 0 at 18.2 Hz at boot.
    pit_.Write(Pit::ModePort, 0x36, now_);
    pit_.Write(Pit::Counter0Port, 0x00, now_);
    pit_.Write(Pit::Counter0Port, 0x00, now_);
}

std::uint16_t Machine::ReadWord(std::uint32_t address) const {
    return static_cast<std::uint16_t>(memory_.at(address) | (memory_.at(address + 1) << 8));
}

void Machine::WriteWord(std::uint32_t address, std::uint16_t value) {
    memory_.at(address) = static_cast<std::uint8_t>(value & 0xFF);
    memory_.at(address + 1) = static_cast<std::uint8_t>(value >> 8);
    Observe(BusEvent::MemWrite, address, value);
}

void Machine::Observe(BusEvent::Kind kind, std::uint32_t address, std::uint16_t value) {
    if (bus_observer_)
        bus_observer_(BusEvent{kind, now_, address, value, interrupt_depth_, interrupt_flag_});
}

// ---- clock
// ---------------------------------------------------------------------------------------

void Machine::RaiseDueIrqs() {
    while (pit_.running() && pit_.next_edge() <= now_) {
        pic_.Raise(0);
        pit_.EdgeTaken();
    }
    if (keyboard_.Arrive(now_) > 0) pic_.Raise(1);
}

// The next moment at which a device raises an interrupt request, or 0 for none.
static Ticks NextEvent(const Pit& pit, const Keyboard& keyboard, Ticks now) {
    Ticks next = 0;
    if (pit.running() && pit.next_edge() > now) next = pit.next_edge();
    const Ticks key = keyboard.next_arrival();
    if (key > now && (next == 0 || key < next)) next = key;
    return next;
}

void Machine::Advance(Ticks duration) {
    now_ += duration;
    vga_.Advance(now_);
    RaiseDueIrqs();
}

void Machine::Wait(Ticks duration) {
    const Ticks until = now_ + duration;
    while (now_ < until) {
        Ticks step = until - now_;
        if (const Ticks next = NextEvent(pit_, keyboard_, now_); next != 0 && next - now_ < step) {
            step = next - now_;
        }
        Advance(step);
        Poll();
    }
}

void Machine::IdleUntilInterrupt() {
    const std::uint64_t taken = irq_count_[0] + irq_count_[1];
    for (std::uint64_t waits = 0; irq_count_[0] + irq_count_[1] == taken; ++waits) {
        // A request left in service (no end of interrupt) blocks every later one.
        if (waits > 100000)
            throw MachineFault("idle, and no interrupt is delivered: the machine hangs");
        if (!interrupt_flag_)
            throw MachineFault("idle with interrupts disabled: the machine hangs");
        // Only requests that the 8259 lets through can end the wait.
        Ticks next = 0;
        if (pit_.running() && !(pic_.mask() & 0x01)) next = std::max(pit_.next_edge(), now_);
        const Ticks key = keyboard_.next_arrival();
        if (key != 0 && !(pic_.mask() & 0x02) && (next == 0 || key < next))
            next = std::max(key, now_);
        if (next == 0)
            throw MachineFault("idle with no interrupt that could come: the machine hangs");
        Advance(next - now_);
        Poll();
    }
}

// ---- bus
// -----------------------------------------------------------------------------------------

std::uint8_t Machine::In8(std::uint16_t port) {
    std::uint8_t value = 0xFF;  // nothing answers: the ISA bus floats high
    switch (port) {
        case Pic::CommandPort:
        case Pic::MaskPort:
            value = pic_.Read(port);
            break;
        case Pit::Counter0Port:
        case Pit::ModePort:
            value = pit_.Read(port);
            break;
        case Opl2::IndexPort:
        case Opl2::DataPort:
            value = opl2_.Read(port, now_);
            break;
        case Vga::CrtcIndexPort:
        case Vga::CrtcDataPort:
        case Vga::InputStatus1Port:
            value = vga_.Read(port, now_);
            break;
        case Keyboard::DataPort:
        case Keyboard::StatusPort:
            value = keyboard_.Read(port);
            break;
        default:
            break;
    }
    Observe(BusEvent::In, port, value);
    Advance(TicksPerPortAccess);
    Poll();
    return value;
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
    Observe(BusEvent::Out, port, value);
    switch (port) {
        case Pic::CommandPort:
        case Pic::MaskPort:
            pic_.Write(port, value);
            break;
        case Pit::Counter0Port:
        case Pit::ModePort:
            pit_.Write(port, value, now_);
            break;
        case Opl2::IndexPort:
        case Opl2::DataPort:
            opl2_.Write(port, value, now_);
            break;
        case Vga::CrtcIndexPort:
        case Vga::CrtcDataPort:
            vga_.Write(port, value);
            break;
        default:
            break;
    }
    Advance(TicksPerPortAccess);
    Poll();
}

// ---- processor
// -----------------------------------------------------------------------------------

void Machine::SetInterruptFlag(bool on) {
    interrupt_flag_ = on;
    Poll();
}

// The processor takes a pending request after every instruction while the flag is set, so when
// each handler outlasts the period of its request, the foreground never gets another instruction
// in. Polled from the foreground (depth 0), this loop is then the only thing that runs. Every
// handler entered from the foreground is timed; at each span of StarvationLimit the foreground's
// share of it is weighed, and a starved foreground ends the run.
void Machine::Poll() {
    while (interrupt_flag_) {
        const int irq = pic_.Pending();
        if (irq < 0) return;
        if (interrupt_depth_ == 0 && now_ - span_start_ >= StarvationLimit) {
            const Ticks span = now_ - span_start_;
            const Ticks handlers = handler_time_ - span_handler_time_;
            const Ticks foreground = span > handlers ? span - handlers : 0;
            if (foreground * MinForegroundShareDivisor < span) {
                const auto percent = [span](Ticks t) { return std::to_string(t * 100 / span); };
                throw InterruptStorm("interrupt handlers (IRQ" + std::to_string(irq) +
                                     " the last) took " + percent(handlers) +
                                     "% of a second of machine time, leaving the program " +
                                     percent(foreground) + "%");
            }
            span_start_ = now_;
            span_handler_time_ = handler_time_;
        }
        if (irq_observer_) irq_observer_(irq);
        pic_.Acknowledge(irq);
        ++irq_count_[irq];
        const Ticks entered = now_;
        const int depth = interrupt_depth_;
        Interrupt(static_cast<std::uint8_t>(Pic::VectorBase + irq));
        if (depth == 0) handler_time_ += now_ - entered;
    }
}

void Machine::Interrupt(std::uint8_t vector) {
    const FarPtr handler{ReadWord(vector * 4u), ReadWord(vector * 4u + 2)};
    const bool saved_flag = interrupt_flag_;  // pushed with the flags
    interrupt_flag_ = false;
    ++interrupt_depth_;
    struct Restore {
        Machine& m;
        bool flag;
        ~Restore() {
            --m.interrupt_depth_;
            m.interrupt_flag_ = flag;  // iret pops the flags
        }
    } restore{*this, saved_flag};
    Run(handler);
}

void Machine::Run(FarPtr address) {
    const auto it = code_.find(LinearAddress(address));
    if (it == code_.end()) {
        throw MachineFault("control passed to " + Hex(address) + ", where there is no code");
    }
    it->second();
}

FarPtr Machine::RegisterCode(FarPtr at, std::function<void()> code) {
    code_[LinearAddress(at)] = std::move(code);
    return at;
}

// The stub saves the interrupted program's registers, runs the body, and then either returns
// from the interrupt or restores everything and jumps to the handler the body chained to.
FarPtr Machine::EntryFor(InterruptHandler handler) {
    if (const auto it = entries_.find(handler); it != entries_.end()) return it->second;
    const FarPtr at{next_entry_offset_, ProgramSegment};
    next_entry_offset_ = static_cast<std::uint16_t>(next_entry_offset_ + 0x10);
    RegisterCode(at, [this, handler] {
        chain_.reset();
        handler();
        if (chain_) {
            const FarPtr target = *chain_;
            chain_.reset();
            Run(target);
        }
    });
    entries_[handler] = at;
    return at;
}

void Machine::RequestChain(FarPtr target) {
    if (interrupt_depth_ == 0) throw MachineFault("ChainInterrupt outside an interrupt handler");
    chain_ = target;
}

// ---- program end
// ---------------------------------------------------------------------------------

void Machine::EndProgram(std::uint8_t code) {
    // Each hook is taken off before it is called, so a hook that does nothing ends the chain.
    while (ExitHook hook = exit_hook_) {
        exit_hook_ = nullptr;
        hook();
    }
    throw ProgramEnded{code};
}

// ---- current machine
// -----------------------------------------------------------------------------

Machine& CurrentMachine() {
    if (!g_current) throw std::logic_error("no simulated machine is current");
    return *g_current;
}

MachineScope::MachineScope(Machine& m) : previous_(g_current) {
    g_current = &m;
}
MachineScope::~MachineScope() {
    g_current = previous_;
}

}  // namespace sim
