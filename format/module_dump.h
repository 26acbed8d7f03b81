// A module's bytes as the readable text that CompileModule compiles.
//
// A module laid out as the compiler lays it out compiles back to the same bytes. Any other
// module that breaks no rule of the format compiles back to one the player plays the same: what
// the player never reads is not carried over (signature bytes 4-15, flags bit 5, a definition
// that a later one of the same number replaces, the table entries and data of patterns that no
// order entry names, when they are not well-formed patterns, bytes outside every section), and
// patterns are stored in number order (records that several patterns play, once: `pattern N = M`,
// `pattern N = M from L`). Entries the note names cannot express are written as their bytes
// (`raw NN II PP`).
#ifndef KOV_FORMAT_MODULE_DUMP_H
#define KOV_FORMAT_MODULE_DUMP_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace kov {

// A module that cannot be written as a source: refused by the structural check or by the player,
// or played in a defined way although it breaks a rule. `offset` is where, as CheckModule and
// DescribeModule give it.
class ModuleDumpError : public std::runtime_error {
  public:
    ModuleDumpError(std::size_t offset, const std::string& what)
        : std::runtime_error(what), offset_(offset) {}
    std::size_t offset() const { return offset_; }

  private:
    std::size_t offset_;
};

std::string DumpModule(std::span<const std::uint8_t> bytes);

}  // namespace kov

#endif
