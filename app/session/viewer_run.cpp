#include "app/session/viewer_run.h"

#include <string>

#include "player/state.h"
#include "viewer/viewer.h"

namespace kov {

namespace {

// Follows the frame loop on the bus. Each iteration reads the keyboard twice (steps 1 and 8) and
// writes the CRT start address and preset row scan once in between; the writes made before the
// loop's first keyboard read belong to start-up.
class FrameTracer {
  public:
    FrameTracer(sim::Machine& m, const HeadlessOptions& o, HeadlessResult& r)
        : m_(m), o_(o), r_(r) {}

    void OnBus(const sim::BusEvent& e) {
        if (o_.on_bus) o_.on_bus(e);
        if (e.interrupt_depth != 0) return;  // the BIOS's keyboard handler and the player's ticks
        if (e.kind == sim::BusEvent::In && e.address == sim::Keyboard::DataPort) {
            OnKeyboardRead(static_cast<std::uint8_t>(e.value));
        } else if (e.kind == sim::BusEvent::Out && in_loop_ &&
                   e.address == sim::Vga::CrtcIndexPort) {
            index_ = static_cast<std::uint8_t>(e.value);
        } else if (e.kind == sim::BusEvent::Out && in_loop_ &&
                   e.address == sim::Vga::CrtcDataPort) {
            if (index_ == 0x0C)
                current_.start_address =
                    static_cast<std::uint16_t>((current_.start_address & 0x00FF) | (e.value << 8));
            if (index_ == 0x0D)
                current_.start_address =
                    static_cast<std::uint16_t>((current_.start_address & 0xFF00) | e.value);
            if (index_ == 0x08) current_.preset_row_scan = static_cast<std::uint8_t>(e.value);
        }
    }

  private:
    void OnKeyboardRead(std::uint8_t byte) {
        if (!first_read_done_) {  // step 1 of an iteration
            in_loop_ = true;
            first_read_done_ = true;
            current_ = FrameRecord{r_.iterations, byte, 0, 0, 0};
            return;
        }
        first_read_done_ = false;  // step 8: the iteration's frame has been shown
        current_.display_frame = m_.now() / sim::VgaTiming::FrameTicks;
        Capture();
        if (o_.on_frame) o_.on_frame(current_);
        if (++r_.iterations >= o_.max_iterations) {
            throw TooManyFrames("the frame loop ran " + std::to_string(r_.iterations) +
                                " iterations without ending");
        }
    }

    // The frame loop does not write text memory, so one copy serves until the memory changes.
    void Capture() {
        if (!r_.last_frame) r_.last_frame.emplace();
        DisplayedFrame& f = *r_.last_frame;
        if (m_.vga().take_text_written()) {
            f.text_memory.resize(sim::Vga::TextMemorySize);
            for (std::uint32_t i = 0; i < sim::Vga::TextMemorySize; ++i) {
                f.text_memory[i] = m_.ReadByte(sim::Vga::TextMemoryAddress + i);
            }
        }
        f.start_address = current_.start_address;
        f.preset_row_scan = current_.preset_row_scan;
    }

    sim::Machine& m_;
    const HeadlessOptions& o_;
    HeadlessResult& r_;
    bool in_loop_ = false;
    bool first_read_done_ = false;
    std::uint8_t index_ = 0;
    FrameRecord current_{};
};

}  // namespace

HeadlessResult RunHeadless(const HeadlessOptions& options) {
    sim::Machine machine(options.machine);
    sim::MachineScope scope(machine);
    Player = PlayerState{};
    for (const KeyEvent& k : options.keys) {
        machine.keyboard().Schedule(sim::VgaTiming::RetraceEnd(k.frame), k.byte);
    }
    HeadlessResult result;
    FrameTracer tracer(machine, options, result);
    machine.set_bus_observer([&tracer](const sim::BusEvent& e) { tracer.OnBus(e); });
    if (options.on_start) options.on_start(machine);
    try {
        ViewerMain();
    } catch (const sim::ProgramEnded& end) {
        result.exit_code = end.code;
    }
    if (options.on_end) options.on_end(machine);
    return result;
}

}  // namespace kov
