#include "app/frontend/window.h"

#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <span>
#include <utility>

namespace kov {

namespace {

constexpr int DefaultWidth = 960;  // 4:3, a whole 4/3 of the picture's 720 dots
constexpr int DefaultHeight = 720;

// With no frame to draw, the window's thread still looks at its events and the typematic repeat
// this often: the keyboard repeats about every 92 ms, and a key pressed waits at most this long.
constexpr auto EventPoll = std::chrono::milliseconds(4);

// The display thread's nice value (0 is the default; higher yields the processor to others).
constexpr int DisplayNice = 10;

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

RgbPicture PictureOf(const WindowFrame& frame) {
    return LivePicture(LiveFrame{frame.number, frame.text_memory, false, frame.start_address,
                                 frame.preset_row_scan, frame.blink_enabled});
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(const char* title) {
    thread_ = std::thread([this, name = std::string(title)] { Run(name); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return opened_ || open_error_.has_value(); });
    if (open_error_) {
        const std::string error = *open_error_;
        lock.unlock();
        thread_.join();
        throw WindowUnavailable(error);
    }
}

WindowFrontEnd::~WindowFrontEnd() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WindowFrontEnd::ShowFrame(const LiveFrame& frame) {
    if (!last_) last_.emplace();
    WindowFrame& last = *last_;
    if (frame.text_changed || last.text_memory.empty()) {
        last.text_memory.assign(frame.text_memory.begin(), frame.text_memory.end());
    }
    last.number = frame.number;
    last.start_address = frame.start_address;
    last.preset_row_scan = frame.preset_row_scan;
    last.blink_enabled = frame.blink_enabled;
    {
        const std::lock_guard lock(mutex_);
        if (frame.text_changed || pending_.text_memory.empty()) {
            pending_.text_memory = last.text_memory;
            pending_text_new_ = true;
        }
        pending_.number = last.number;
        pending_.start_address = last.start_address;
        pending_.preset_row_scan = last.preset_row_scan;
        pending_.blink_enabled = last.blink_enabled;
        frame_pending_ = true;
    }
    wake_.notify_all();
}

void WindowFrontEnd::TakeKeys(std::vector<std::uint8_t>& bytes) {
    const std::lock_guard lock(mutex_);
    bytes.insert(bytes.end(), keys_.begin(), keys_.end());
    keys_.clear();
}

std::optional<RgbPicture> WindowFrontEnd::last_picture() const {
    if (!last_) return std::nullopt;
    return PictureOf(*last_);
}

void WindowFrontEnd::Run(std::string title) {
    // The machine's thread keeps the sound device fed and must not wait for the processor; a
    // picture can be late, or dropped, unheard. So this thread, and the threads the graphics
    // library starts from it (a software renderer draws with several), run at a lower priority
    // (Linux's nice value is per thread, and a new thread takes its creator's).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), DisplayNice);
    std::string error;
    const bool opened = Open(title, error);
    {
        const std::lock_guard lock(mutex_);
        if (opened) {
            opened_ = true;
        } else {
            open_error_ = error;
        }
    }
    wake_.notify_all();
    if (!opened) return;

    std::vector<std::uint8_t> keys;
    for (;;) {
        bool have_frame = false;
        bool text_changed = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, EventPoll, [this] { return stopping_ || frame_pending_; });
            if (stopping_) break;
            if (frame_pending_) {
                have_frame = true;
                frame_pending_ = false;
                text_changed = pending_text_new_;
                pending_text_new_ = false;
                if (text_changed) shown_.text_memory = pending_.text_memory;
                shown_.number = pending_.number;
                shown_.start_address = pending_.start_address;
                shown_.preset_row_scan = pending_.preset_row_scan;
                shown_.blink_enabled = pending_.blink_enabled;
            }
        }
        keys.clear();
        HandleEvents(keys);
        if (!keys.empty()) {
            const std::lock_guard lock(mutex_);
            keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
        if (have_frame) Draw(shown_, text_changed);
        if (dirty_) Present();
    }
    Close();
}

bool WindowFrontEnd::Open(const std::string& title, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return false;
    }
    // When no display answers, SDL settles for a driver that draws into memory: a window nobody
    // sees. Only SDL_VIDEODRIVER may ask for that.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* display = std::getenv("DISPLAY");
        error = "SDL cannot open a window: no display answers (DISPLAY=" +
                std::string(display != nullptr ? display : "") + ")";
        return false;
    }
    int width = 0;
    int height = 0;
    WindowSize(width, height);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE);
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
        error = std::string("SDL cannot open a window: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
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

// Only the latest frame is drawn: with vsync, a display refreshing more slowly than the VGA's
// 70 Hz drops the frames in between, and the machine never waits for it.
void WindowFrontEnd::Draw(const WindowFrame& frame, bool text_changed) {
    const VgaBlinkPhase blink = VgaBlinkPhaseOf(frame.number);
    if (drawn_once_ && !text_changed && frame.start_address == start_address_ &&
        frame.preset_row_scan == preset_row_scan_ && blink == blink_ &&
        frame.blink_enabled == blink_enabled_) {
        return;
    }
    const RgbPicture picture = PictureOf(frame);
    start_address_ = frame.start_address;
    preset_row_scan_ = frame.preset_row_scan;
    blink_ = blink;
    blink_enabled_ = frame.blink_enabled;
    drawn_once_ = true;
    SDL_UpdateTexture(texture_, nullptr, picture.rgb.data(), VgaPictureWidth * 3);
    dirty_ = true;
}

void WindowFrontEnd::Present() {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    dirty_ = false;
}

void WindowFrontEnd::HandleEvents(std::vector<std::uint8_t>& bytes) {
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
                    dirty_ = drawn_once_;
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
                    dirty_ = drawn_once_;
                }
                break;
            default:
                break;
        }
    }
    keyboard_.Repeat(Seconds(SDL_GetTicks64()), bytes);
}

}  // namespace kov
