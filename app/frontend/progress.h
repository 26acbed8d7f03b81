// A progress bar on standard error, shown on a terminal only.
#ifndef KOV_APP_FRONTEND_PROGRESS_H
#define KOV_APP_FRONTEND_PROGRESS_H

namespace kov {

class Progress {
  public:
    // `total`: the seconds that make the bar full.
    explicit Progress(double total);
    // Redraws the bar for `seconds` done, at most once a second of the work.
    void Show(double seconds);
    // Clears the bar's line.
    void Done();

  private:
    double total_;
    bool on_;
    double next_ = 0;
};

}  // namespace kov

#endif
