// The errors of the host programs' file and stream handling.
#ifndef KOV_APP_IO_ERROR_H
#define KOV_APP_IO_ERROR_H

#include <stdexcept>

namespace kov::io {

// Every failure to read an input or write an output. The message names the file (or "standard
// output") and the reason, ready to be printed after the program's name; the programs exit 2.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace kov::io

#endif
