// The window front-end: the frames of the simulated VGA in an SDL window, its keys as a PC
// keyboard sends them.
//
// The picture is the monitor's 720x400 (80 columns of 9-dot cells, 400 scanlines), blink
// included, stretched to a 4:3 window as a monitor stretches it (black bars where the window has
// another shape). Presented with vsync, and only when the picture has changed. Alt+Enter switches
// between the window and the full screen. Keys go in as scan codes set 1 (see sdl_keys.h), with
// the keyboard's own typematic repeat. Closing the window presses and releases Esc, so that the
// program ends by its own path.
#ifndef KOV_APP_FRONTEND_WINDOW_H
#define KOV_APP_FRONTEND_WINDOW_H

#include <cstdint>
#include <optional>
#include <stdexcept>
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

class WindowFrontEnd : public LiveFrontEnd {
  public:
    // Opens the window (titled `title`). Throws WindowUnavailable.
    explicit WindowFrontEnd(const char* title);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    void ShowFrame(const LiveFrame& frame) override;
    void TakeKeys(std::vector<std::uint8_t>& bytes) override;

    // The picture of the last frame shown; none before the first.
    const std::optional<RgbPicture>& last_picture() const { return picture_; }

  private:
    void Present();
    void Close();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    double refresh_period_ = 1.0 / 60;  // seconds per refresh of the host's display
    double last_present_ = -1;          // seconds (SDL's clock)
    bool dirty_ = false;                // the texture holds a picture not yet presented

    std::optional<RgbPicture> picture_;
    std::uint16_t start_address_ = 0;
    std::uint8_t preset_row_scan_ = 0;
    VgaBlinkPhase blink_ = VgaBlinkPhase::Shown;

    Typematic keyboard_;
};

}  // namespace kov

#endif
