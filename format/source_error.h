// Errors in a text source, reported as "file:line: what is wrong".
#ifndef KOV_FORMAT_SOURCE_ERROR_H
#define KOV_FORMAT_SOURCE_ERROR_H

#include <stdexcept>
#include <string>

namespace kovdata {

class SourceError : public std::runtime_error {
  public:
    SourceError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(line > 0 ? file + ":" + std::to_string(line) + ": " + message
                                      : file + ": " + message),
          file_(file),
          line_(line),
          message_(message) {}

    const std::string& file() const { return file_; }
    // 1-based line of the source; 0 for a fault of the file as a whole.
    int line() const { return line_; }
    const std::string& message() const { return message_; }

  private:
    std::string file_;
    int line_;
    std::string message_;
};

}  // namespace kovdata

#endif
