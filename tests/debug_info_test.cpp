// The programs' line information lives in a separate debug file: each
// executable loads exactly what a build without any debug information
// loads, stays within its size, and gdb and addr2line find its source lines
// through its debug link, in the build and once installed.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::vector<std::string> kPrograms = harness::ProgramNames();
constexpr long kSizeLimit = 12288;

struct TElfFile {
  std::string bytes;
  Elf32_Ehdr header{};
  std::vector<Elf32_Phdr> segments;
  std::vector<std::pair<std::string, Elf32_Shdr>> sections;
};

TElfFile ReadElf(const std::string& path) {
  TElfFile elf;
  elf.bytes = harness::ReadFile(path);
  if (elf.bytes.size() < sizeof elf.header) return elf;
  memcpy(&elf.header, elf.bytes.data(), sizeof elf.header);
  for (int i = 0; i < elf.header.e_phnum; ++i) {
    Elf32_Phdr segment;
    memcpy(&segment, elf.bytes.data() + elf.header.e_phoff + i * sizeof segment,
           sizeof segment);
    elf.segments.push_back(segment);
  }
  std::vector<Elf32_Shdr> headers(elf.header.e_shnum);
  for (int i = 0; i < elf.header.e_shnum; ++i) {
    memcpy(&headers[i], elf.bytes.data() + elf.header.e_shoff + i * sizeof(Elf32_Shdr),
           sizeof(Elf32_Shdr));
  }
  const char* names = elf.bytes.data() + headers.at(elf.header.e_shstrndx).sh_offset;
  for (const Elf32_Shdr& section : headers) {
    elf.sections.emplace_back(names + section.sh_name, section);
  }
  return elf;
}

// What the kernel loads, as text that a difference can be read from: the
// entry, every program header, and the bytes of each loadable segment. The
// first segment maps the file's own header, whose fields that locate the
// section headers (not loaded) differ between the two builds: they read 0.
std::string LoadedImage(const std::string& path) {
  TElfFile elf = ReadElf(path);
  Elf32_Ehdr header = elf.header;
  header.e_shoff = header.e_shnum = header.e_shstrndx = 0;
  std::string bytes = elf.bytes;
  if (bytes.size() >= sizeof header) memcpy(bytes.data(), &header, sizeof header);
  std::ostringstream image;
  image << std::hex << "entry " << header.e_entry << "\n";
  for (const Elf32_Phdr& s : elf.segments) {
    image << "segment type " << s.p_type << " offset " << s.p_offset << " address "
          << s.p_vaddr << " " << s.p_paddr << " sizes " << s.p_filesz << " "
          << s.p_memsz << " flags " << s.p_flags << " align " << s.p_align << "\n";
    if (s.p_type != PT_LOAD) continue;
    std::string content = bytes.substr(s.p_offset, s.p_filesz);
    for (size_t at = 0; at < content.size(); at += 32) {
      image << "  " << s.p_vaddr + at << ":";
      for (size_t i = at; i < at + 32 && i < content.size(); ++i) {
        image << " " << unsigned(static_cast<uint8_t>(content[i]));
      }
      image << "\n";
    }
  }
  return image.str();
}

TEST(DebugInfo, EachProgramLoadsWhatABuildWithoutDebugInformationLoads) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    std::string plain = std::string(WITHOUT_DEBUG_INFO) + "/programs/" + program;
    ASSERT_TRUE(std::filesystem::exists(plain)) << plain;
    EXPECT_EQ(LoadedImage(harness::ProgramPath(program)), LoadedImage(plain));
  }
}

// The debug link is the only section that the separate file adds.
TEST(DebugInfo, EachProgramHoldsADebugLinkAndNoDebugSections) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    std::string path = harness::ProgramPath(program);
    TElfFile elf = ReadElf(path);
    std::string link;
    for (const auto& [name, section] : elf.sections) {
      EXPECT_FALSE(name.starts_with(".debug")) << name;
      if (name == ".gnu_debuglink") link = elf.bytes.c_str() + section.sh_offset;
    }
    EXPECT_EQ(link, std::string(program) + ".debug");
    std::string debug_file =
        std::filesystem::path(path).parent_path() / ".debug" / (std::string(program) + ".debug");
    bool has_lines = false;
    for (const auto& [name, section] : ReadElf(debug_file).sections) {
      has_lines = has_lines || (name == ".debug_line" && section.sh_size > 0);
    }
    EXPECT_TRUE(has_lines) << debug_file;
  }
}

TEST(DebugInfo, EachProgramWithItsDebugLinkFitsIn12KiB) {
  if (harness::kStudyBuild) {
    GTEST_SKIP() << "the limit is the optimized programs'; unoptimized, "
                    "linear_equation is larger";
  }
  for (const std::string& program : kPrograms) {
    EXPECT_LE(static_cast<long>(std::filesystem::file_size(harness::ProgramPath(program))),
              kSizeLimit)
        << program;
  }
}

// addr2line and gdb, given nothing but the executable, name the source line
// of the routine MainProgram's first instruction: the line of its opening.
void ExpectLinesFound(const std::string& executable, const std::string& program) {
  SCOPED_TRACE(executable);
  std::string address = harness::Hex8(harness::SymbolAddress(executable, "MainProgram"));
  std::string source = std::string(SOURCE_ROOT) + "/programs/" + program + "/main.cpp";
  std::regex line(std::regex_replace(source, std::regex("[.+]"), "\\$&") + ":([0-9]+)");

  harness::CommandResult found = harness::RunCommand(
      harness::ToolPath(ADDR2LINE, "addr2line", "binutils") + " -e '" + executable +
      "' 0x" + address + " 2>&1");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(found.out, match, line)) << found.out;

  harness::CommandResult shown = harness::RunCommand(
      harness::ToolPath(GDB, "gdb", "gdb") +
      " -batch -nx -iex 'set debuginfod enabled off' -ex 'info line *0x" + address +
      "' '" + executable + "' 2>&1");
  EXPECT_NE(shown.out.find("Line " + std::string(match[1]) + " of \"" + source + "\""),
            std::string::npos)
      << shown.out;
}

TEST(DebugInfo, GdbAndAddr2lineFindTheSourceLinesOfEachProgram) {
  for (const std::string& program : kPrograms) {
    ExpectLinesFound(harness::ProgramPath(program), program);
  }
}

TEST(DebugInfo, GdbAndAddr2lineFindTheSourceLinesOfEachInstalledProgram) {
  std::string prefix = std::string(BUILD_ROOT) + "/tests/install-debug-info";
  std::filesystem::remove_all(prefix);
  harness::CommandResult installed = harness::RunCommand(
      std::string(CMAKE_COMMAND) + " --install '" + BUILD_ROOT + "' --prefix '" + prefix + "' 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.out;
  for (const std::string& program : kPrograms) {
    EXPECT_TRUE(std::filesystem::exists(prefix + "/bin/.debug/" + program + ".debug"));
    ExpectLinesFound(prefix + "/bin/" + program, program);
  }
  std::filesystem::remove_all(prefix);
}

}  // namespace
