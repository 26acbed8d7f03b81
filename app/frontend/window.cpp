#include "app/frontend/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kov {

namespace {

constexpr int DefaultWidth = 960;  // 4:3, a whole 4/3 of the picture's 720 dots
constexpr int DefaultHeight = 720;

double Seconds(std::uint64_t milliseconds) {
    return static_cast<double>(milliseconds) / 1000.0;
}

// The 4:3 window size: the default, or the largest that fits the usable part of the screen.
void WindowSize(int& width, int& height) {
    width = DefaultWidth;
    height = DefaultHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    const int fit_height = std::min(usable.h, usable.w * 3 / 4) * 9 / 10;  // room for decorations
    if (fit_height < height) {
        height = std::max(fit_height, 300);
        width = height * 4 / 3;
    }
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(const char* title) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw WindowUnavailable(std::string("SDL cannot start its video: ") + SDL_GetError());
    }
    // When no display answers, SDL settles for a driver that draws into memory: a window nobody
    // sees. Only SDL_VIDEODRIVER may ask for that.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = std::getenv("DISPLAY");
        throw WindowUnavailable("SDL cannot open a window: no display answers (DISPLAY=" +
                                std::string(display != nullptr ? display : "") + ")");
    }
    int width = 0;
    int height = 0;
    WindowSize(width, height);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // A virtual X server (or a machine without a GPU driver) has no accelerated renderer.
        if (renderer_ == nullptr) {
            renderer_ =
                SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
        }
    }
    if (renderer_ != nullptr) {
        // The monitor's stretch: 720x400 onto a 4:3 screen, smoothly.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     VgaPictureWidth, VgaPictureHeight);
    }
    if (texture_ == nullptr ||
        SDL_RenderSetLogicalSize(renderer_, VgaPictureHeight * 4 / 3, VgaPictureHeight) != 0) {
        const std::string reason = SDL_GetError();
        Close();
        throw WindowUnavailable("SDL cannot open a window: " + reason);
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
        mode.refresh_rate > 0) {
        refresh_period_ = 1.0 / mode.refresh_rate;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

WindowFrontEnd::~WindowFrontEnd() {
    Close();
}

void WindowFrontEnd::Close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    // Only the video: the sound, where it runs, is SDL's too.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowFrontEnd::ShowFrame(const LiveFrame& frame) {
    const VgaBlinkPhase blink = VgaBlinkPhaseOf(frame.number);
    if (!picture_ || frame.text_changed || frame.start_address != start_address_ ||
        frame.preset_row_scan != preset_row_scan_ || blink != blink_) {
        picture_ = LivePicture(frame);
        start_address_ = frame.start_address;
        preset_row_scan_ = frame.preset_row_scan;
        blink_ = blink;
        SDL_UpdateTexture(texture_, nullptr, picture_->rgb.data(), VgaPictureWidth * 3);
        dirty_ = true;
    }
    // A display refreshing more slowly than the VGA's 70 Hz gets at most one picture per refresh:
    // with vsync a second present in the same refresh would wait for the next one and hold up the
    // machine. A picture left over is presented at a later frame.
    if (dirty_ && Seconds(SDL_GetTicks64()) >= last_present_ + refresh_period_ * 0.75) Present();
}

void WindowFrontEnd::Present() {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    last_present_ = Seconds(SDL_GetTicks64());
    dirty_ = false;
}

void WindowFrontEnd::TakeKeys(std::vector<std::uint8_t>& bytes) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT: {
                // Closing the window is Esc, pressed and released: the program ends its own way.
                const PcKey esc = *PcKeyOf(SDL_SCANCODE_ESCAPE);
                AppendMake(esc, bytes);
                AppendBreak(esc, bytes);
                break;
            }
            case SDL_KEYDOWN: {
                // The keyboard repeats by itself (Typematic); SDL's repeats are not keys.
                if (event.key.repeat != 0) break;
                if (event.key.keysym.scancode == SDL_SCANCODE_RETURN &&
                    (event.key.keysym.mod & KMOD_ALT) != 0) {
                    const bool full =
                        (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    dirty_ = true;
                    break;
                }
                if (const auto key = PcKeyOf(event.key.keysym.scancode)) {
                    keyboard_.Press(*key, Seconds(event.key.timestamp), bytes);
                }
                break;
            }
            case SDL_KEYUP:
                if (const auto key = PcKeyOf(event.key.keysym.scancode)) {
                    keyboard_.Release(*key, bytes);
                }
                break;
            case SDL_WINDOWEVENT:
                // Keys released while another window has the keyboard never arrive here.
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keyboard_.ReleaseAll(bytes);
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    dirty_ = picture_.has_value();
                }
                break;
            default:
                break;
        }
    }
    keyboard_.Repeat(Seconds(SDL_GetTicks64()), bytes);
}

}  // namespace kov
