// The packer on a small template of its own layout, and on the template built into kov.
#include "format/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/packed_template.h"

namespace {

using kovdata::ComLoadAddress;
using kovdata::PackedScreenBytes;
using kovdata::PackError;
using kovdata::PackProgram;
using kovdata::ProgramTemplate;

// Stack room the packer leaves above the loaded program; the refusal test's message gives it as
// 2,048 bytes.
constexpr std::size_t StackRoom = 0x800;

// A template shaped like PACKED.COM: 64 bytes of "code" (0xC3 ...) holding the stack floor word
// at 10 and the ice byte at 20, the picture at 80, then a module of 5 bytes.
struct SmallTemplate {
    static constexpr std::size_t ScreenOffset = 80;
    // The module follows the picture directly; the refusal test's message gives this as the
    // program's 16,080 bytes.
    static constexpr std::size_t ModuleOffset = ScreenOffset + PackedScreenBytes;
    static constexpr std::size_t FloorOffset = 10;
    static constexpr std::size_t IceOffset = 20;

    // The template's own module is 5 bytes, so its byte count is ModuleOffset + 5.
    SmallTemplate() : bytes(ModuleOffset + 5) {
        // The code bytes cycle through seven values, so a byte written at the wrong offset shows
        // in the comparison below.
        for (std::size_t i = 0; i < ScreenOffset; ++i)
            bytes[i] = static_cast<std::uint8_t>(0xC0 + i % 7);
        std::fill(bytes.begin() + ScreenOffset, bytes.begin() + ModuleOffset, 0x55);
        std::fill(bytes.begin() + ModuleOffset, bytes.end(), 0xAA);
        // The template's own floor is worked out the same way the packer is expected to recompute
        // it: load address plus file size plus stack room, stored low byte first.
        const std::size_t floor = ComLoadAddress + bytes.size() + StackRoom;
        bytes[FloorOffset] = static_cast<std::uint8_t>(floor & 0xFF);
        bytes[FloorOffset + 1] = static_cast<std::uint8_t>(floor >> 8);
        // The ice byte starts at 0, so packing with ice off must leave it as it was.
        bytes[IceOffset] = 0;
    }
    ProgramTemplate program() const {
        return ProgramTemplate{bytes, ScreenOffset, ModuleOffset, FloorOffset, IceOffset};
    }
    std::vector<std::uint8_t> bytes;
};

// A picture pattern unlike the template's 0x55 fill, so a missing copy is caught.
std::array<std::uint8_t, PackedScreenBytes> Screen() {
    std::array<std::uint8_t, PackedScreenBytes> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 13);
    return screen;
}

// Unlike the template's 0xAA fill, so the test can tell packed module bytes from template bytes.
std::vector<std::uint8_t> Module(std::size_t size) {
    std::vector<std::uint8_t> module(size);
    for (std::size_t i = 0; i < size; ++i) module[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return module;
}

std::size_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8;
}

// The most a module may have: the segment's top of stack, less the stack's room, less the program
// in front of the module (loaded at 0x100).
constexpr std::size_t SmallRoom = 0xFFFE - StackRoom - ComLoadAddress - SmallTemplate::ModuleOffset;

TEST(Packer, WritesThePictureTheModuleTheStackFloorAndTheIceFlag) {
    const SmallTemplate t;
    const auto screen = Screen();
    struct Case {
        std::size_t module_size;
        bool ice;
    };
    // The sizes run from one byte, through the template's own 5, to SmallRoom, the largest
    // allowed: 0xFFFE - 0x800 - 0x100 - 16,080 = 47,150.
    for (const Case c : {Case{1, false}, Case{5, true}, Case{3000, false}, Case{SmallRoom, true}}) {
        SCOPED_TRACE("module of " + std::to_string(c.module_size) + (c.ice ? ", ice" : ""));
        const std::vector<std::uint8_t> module = Module(c.module_size);
        const std::vector<std::uint8_t> out = PackProgram(t.program(), screen, module, c.ice);
        // The output is cut at the end of the new module; the template's 5 module bytes are
        // replaced, not kept.
        ASSERT_EQ(out.size(), SmallTemplate::ModuleOffset + c.module_size);
        EXPECT_TRUE(
            std::equal(screen.begin(), screen.end(), out.begin() + SmallTemplate::ScreenOffset));
        EXPECT_TRUE(
            std::equal(module.begin(), module.end(), out.begin() + SmallTemplate::ModuleOffset));
        // For a module of SmallRoom bytes the floor is 0x100 + 63,230 + 0x800 = 0xFFFE, the
        // segment's top of stack.
        EXPECT_EQ(WordAt(out, SmallTemplate::FloorOffset), ComLoadAddress + out.size() + StackRoom);
        EXPECT_EQ(out[SmallTemplate::IceOffset], c.ice ? 1 : 0);
        // Everything else of the program is the template's.
        for (std::size_t i = 0; i < SmallTemplate::ScreenOffset; ++i) {
            // Only these three bytes of the code are patched.
            if (i == SmallTemplate::FloorOffset || i == SmallTemplate::FloorOffset + 1 ||
                i == SmallTemplate::IceOffset) {
                continue;
            }
            ASSERT_EQ(out[i], t.bytes[i]) << "at " << i;
        }
    }
}

TEST(Packer, RefusesAModuleOneByteTooLargeNamingTheSizes) {
    const SmallTemplate t;
    // The limit reported up front is the same SmallRoom that PackProgram enforces.
    EXPECT_EQ(kovdata::MaxPackedModuleBytes(t.program()), SmallRoom);
    try {
        PackProgram(t.program(), Screen(), Module(SmallRoom + 1), false);
        FAIL() << "a module one byte over the room was packed";
    } catch (const PackError& e) {
        const std::string what = e.what();
        // 0xFFFE - 0x800 - 0x100 = 63,230 bytes for the file; the program's part is 16,080.
        EXPECT_NE(what.find("the module is 47,151 bytes"), std::string::npos) << what;
        EXPECT_NE(what.find("the program's 16,080 bytes"), std::string::npos) << what;
        EXPECT_NE(what.find("needs 63,231 of the 63,230"), std::string::npos) << what;
        EXPECT_NE(what.find("stack of 2,048 bytes"), std::string::npos) << what;
        EXPECT_NE(what.find("at most 47,150"), std::string::npos) << what;
    }
}

TEST(Packer, RefusesABrokenTemplate) {
    struct Case {
        const char* what;
        void (*change)(ProgramTemplate&, std::vector<std::uint8_t>&);
    };
    const Case cases[] = {
        {"module past the end",
         [](ProgramTemplate& p, std::vector<std::uint8_t>& b) { p.module_offset = b.size() + 1; }},
        {"picture over the module",
         [](ProgramTemplate& p, std::vector<std::uint8_t>&) { ++p.screen_offset; }},
        {"stack floor in the picture",
         [](ProgramTemplate& p, std::vector<std::uint8_t>&) {
             // The floor word's second byte lands on the picture's first byte.
             p.stack_floor_offset = p.screen_offset - 1;
         }},
        {"ice flag in the picture",
         [](ProgramTemplate& p, std::vector<std::uint8_t>&) { p.ice_offset = p.screen_offset; }},
        {"stack floor inside the file",
         [](ProgramTemplate& p, std::vector<std::uint8_t>& b) {
             // Stores 0x0100, the load address itself, so the floor lies within the loaded file
             // instead of above it.
             b[p.stack_floor_offset] = 0x00;
             b[p.stack_floor_offset + 1] = 0x01;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallTemplate t;
        ProgramTemplate p = t.program();
        // A case may change the offsets, the bytes, or both.
        c.change(p, t.bytes);
        // The view is taken again so that p holds t.bytes as the case left them.
        p.bytes = t.bytes;
        EXPECT_THROW(PackProgram(p, Screen(), Module(5), false), PackError);
    }
}

// PACKED.COM as the build made it: its own picture and module packed into it give it back, and
// the ice flag is its only change for --ice.
TEST(PackedTemplate, PackingItsOwnBlocksGivesItBack) {
    // Null when the build has no DOS programs.
    const ProgramTemplate* program = kovdata::PackedProgramTemplate();
    if (program == nullptr) GTEST_SKIP() << "built without the DOS programs";
    const std::span<const std::uint8_t> bytes = program->bytes;
    std::array<std::uint8_t, PackedScreenBytes> screen{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(program->screen_offset),
                PackedScreenBytes, screen.begin());
    // The module is everything from its offset to the end of the file.
    const std::vector<std::uint8_t> module(
        bytes.begin() + static_cast<std::ptrdiff_t>(program->module_offset), bytes.end());
    EXPECT_EQ(bytes[program->ice_offset], 0);
    // Getting the file back byte for byte also shows that the built template's floor word follows
    // the packer's formula.
    const std::vector<std::uint8_t> same = PackProgram(*program, screen, module, false);
    EXPECT_TRUE(std::equal(same.begin(), same.end(), bytes.begin(), bytes.end()));
    std::vector<std::uint8_t> ice = PackProgram(*program, screen, module, true);
    EXPECT_EQ(ice[program->ice_offset], 1);
    // Putting the ice byte back to 0 must restore the file exactly, so no other byte changed.
    ice[program->ice_offset] = 0;
    EXPECT_TRUE(std::equal(ice.begin(), ice.end(), bytes.begin(), bytes.end()));
}

}  // namespace
