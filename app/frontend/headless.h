// The headless front-end: the viewer's frames as lines of text on standard output and as a
// screenshot file, instead of a window.
#ifndef KOV_APP_FRONTEND_HEADLESS_H
#define KOV_APP_FRONTEND_HEADLESS_H

#include <string>

#include "app/session/viewer_run.h"

namespace kov {

// The lines "F K SA PRS" of a frame trace: iteration, the first key byte read (two lowercase hex
// digits), CRT start address and preset row scan (decimal). Written to standard output in blocks
// (io::WriteStdout, so a failure throws io::Error).
class FrameTracePrinter {
  public:
    void Add(const FrameRecord& frame);
    // Writes what is collected, and flushes standard output.
    void Finish();
    // Writes what is collected, without a flush: the lines of a run that failed.
    void WriteCollected();

  private:
    std::string out_;
};

// True when the folder `path` would be written into exists, so that a long run does not end in a
// screenshot that cannot be written.
bool ScreenshotFolderExists(const std::string& path);

// Writes `frame` as the 720x400 PNG picture a VGA shows of it in mode 3. Throws io::Error.
void WriteScreenshot(const std::string& path, const DisplayedFrame& frame);

}  // namespace kov

#endif
