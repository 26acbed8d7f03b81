#include "app/session/viewer_run.h"

#include <span>
#include <string>

#include "player/state.h"
#include "program/program.h"

namespace kov {

void RunProgramWith(const ViewerImages& images) {
    ProgramContent content = OwnContent();
    if (images.screen != nullptr) content.screen = images.screen;
    if (images.module != nullptr) content.module = images.module;
    content.ice = images.ice;
    RunProgram(content);
}

namespace {

// Follows the frame loop. Its iterations are told apart on the bus: each reads the keyboard twice
// (steps 1 and 8), and the second read comes right after the retrace its scroll step waited for.
// What the iteration's step put on the screen comes from the VGA: the frame that begins after that
// retrace shows the start address latched at it and the preset row scan written during it.
class FrameTracer {
  public:
    FrameTracer(sim::Machine& m, const HeadlessOptions& o, HeadlessResult& r)
        : m_(m), o_(o), r_(r) {}

    void OnBus(const sim::BusEvent& e) {
        if (o_.on_bus) o_.on_bus(e);
        // The BIOS's keyboard handler and the player's ticks run at depth 1.
        if (e.interrupt_depth == 0 && e.kind == sim::BusEvent::In &&
            e.address == sim::Keyboard::DataPort) {
            OnKeyboardRead(static_cast<std::uint8_t>(e.value));
        }
    }

    void OnFrame(const sim::VgaFrame& frame) {
        if (waiting_ && frame.number == ended_.display_frame + 1) {
            Complete(frame.start_address, frame.preset_row_scan);
        }
    }

    // At the program's end: an iteration whose frame never began (the machine stopped first)
    // shows what the registers held when it ended.
    void Finish() {
        if (waiting_) Complete(ended_start_address_, ended_preset_row_scan_);
    }

  private:
    void OnKeyboardRead(std::uint8_t byte) {
        if (!first_read_done_) {  // step 1 of an iteration
            first_read_done_ = true;
            current_ = FrameRecord{started_++, byte, 0, 0, 0};
            return;
        }
        // Step 8: the retrace has ended. The next iteration begins at once, before the frame that
        // shows this one's step.
        first_read_done_ = false;
        ended_ = current_;
        ended_.display_frame = m_.now() / sim::VgaTiming::FrameTicks;
        ended_start_address_ = m_.vga().start_address();
        ended_preset_row_scan_ = m_.vga().preset_row_scan();
        waiting_ = true;
    }

    void Complete(std::uint16_t start_address, std::uint8_t preset_row_scan) {
        waiting_ = false;
        ended_.start_address = start_address;
        ended_.preset_row_scan = preset_row_scan;
        Capture();
        if (o_.on_frame) o_.on_frame(ended_);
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
        f.start_address = ended_.start_address;
        f.preset_row_scan = ended_.preset_row_scan;
        f.blink_enabled = m_.vga().blink_enabled();
    }

    sim::Machine& m_;
    const HeadlessOptions& o_;
    HeadlessResult& r_;
    bool first_read_done_ = false;
    std::uint64_t started_ = 0;  // iterations begun
    bool waiting_ = false;       // an iteration has ended and its frame has not begun yet
    std::uint16_t ended_start_address_ = 0;
    std::uint8_t ended_preset_row_scan_ = 0;
    FrameRecord current_{};  // the iteration under way
    FrameRecord ended_{};    // the last one ended, complete once its frame has begun
};

}  // namespace

RgbPicture PictureOf(const DisplayedFrame& frame) {
    return RenderVgaTextPicture(
        std::span<const std::uint8_t, VgaTextMemoryBytes>(frame.text_memory.data(),
                                                          VgaTextMemoryBytes),
        frame.start_address, frame.preset_row_scan, Vga8x16Font(), VgaBlinkPhase::Shown,
        frame.blink_enabled ? VgaAttributeBit7::Blink : VgaAttributeBit7::BrightBackground);
}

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
    machine.vga().set_frame_listener([&tracer](const sim::VgaFrame& f) { tracer.OnFrame(f); });
    if (options.on_start) options.on_start(machine);
    try {
        RunProgramWith(options.images);
    } catch (const sim::ProgramEnded& end) {
        result.exit_code = end.code;
    }
    tracer.Finish();
    if (options.on_end) options.on_end(machine);
    return result;
}

}  // namespace kov
