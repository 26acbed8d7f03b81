// The window front-end: the frames of the simulated VGA in an SDL window, its keys as a PC
// keyboard sends them.
//
// The picture is the monitor's 720x400 (80 columns of 9-dot cells, 400 scanlines), blink
// included, stretched to a 4:3 window as a monitor stretches it (black bars where the window has
// another shape). Presented with vsync, and only when the picture has changed. Alt+Enter switches
// between the window and the full screen. Keys go in as scan codes set 1 (see sdl_keys.h), with
// the keyboard's own typematic repeat. Closing the window presses and releases Esc, so that the
// program ends by its own path.
//
// The window has a thread of its own, which owns everything of SDL's video: it opens the window,
// takes its events and draws. Drawing a picture, scaled by the processor where there is no GPU,
// can take longer than a frame of the VGA; done by the machine's thread it would hold up the
// machine and with it the sound, which the machine must keep a few hundredths of a second ahead.
// The machine's thread only leaves each frame for the window's thread (the latest one wins) and
// takes the key bytes that thread has collected.
#ifndef KOV_APP_FRONTEND_WINDOW_H
#define KOV_APP_FRONTEND_WINDOW_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/frontend/sdl_keys.h"
#include "app/session/live_run.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kov {

// SDL could not open the window; the message says why.
class WindowUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A frame as the window keeps it: its own copy of text memory.
struct WindowFrame {
    std::uint64_t number = 0;
    std::vector<std::uint8_t> text_memory;
    std::uint16_t start_address = 0;
    std::uint8_t preset_row_scan = 0;
    bool blink_enabled = true;
};

class WindowFrontEnd : public LiveFrontEnd {
  public:
    // Opens the window (titled `title`) on the window's thread. Throws WindowUnavailable.
    explicit WindowFrontEnd(const char* title);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // Leaves the frame for the window's thread; does not wait for it to be drawn.
    void ShowFrame(const LiveFrame& frame) override;
    void TakeKeys(std::vector<std::uint8_t>& bytes) override;

    // The picture of the last frame given to ShowFrame; none before the first.
    std::optional<RgbPicture> last_picture() const;

  private:
    // The window's thread.
    void Run(std::string title);
    bool Open(const std::string& title, std::string& error);
    void HandleEvents(std::vector<std::uint8_t>& keys);
    void Draw(const WindowFrame& frame, bool text_changed);
    void Present();
    void Close();

    // Shared between the threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool opened_ = false;
    std::optional<std::string> open_error_;
    bool stopping_ = false;
    WindowFrame pending_;           // the latest frame not yet drawn
    bool frame_pending_ = false;    // pending_ holds a frame the window's thread has not taken
    bool pending_text_new_ = true;  // its text memory has changed since the last frame taken
    std::vector<std::uint8_t> keys_;

    // The machine's thread only.
    std::optional<WindowFrame> last_;

    // The window's thread only.
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool dirty_ = false;  // the window shows less than the texture holds
    WindowFrame shown_;
    bool drawn_once_ = false;  // the texture holds a picture
    std::uint16_t start_address_ = 0;
    std::uint8_t preset_row_scan_ = 0;
    VgaBlinkPhase blink_ = VgaBlinkPhase::Shown;
    bool blink_enabled_ = true;
    Typematic keyboard_;

    std::thread thread_;
};

}  // namespace kov

#endif
