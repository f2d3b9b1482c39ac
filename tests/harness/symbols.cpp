// The symbol tables of executables, as nm lists them, read once each.
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

#include "harness.h"

namespace harness {
namespace {

struct SymbolTable {
  std::map<uint32_t, std::string> functions;
  std::map<std::string, uint32_t> addresses;
};

// The plain name of a routine of internal linkage, which clang writes as a
// C++ name even in an extern "C" block ("_ZL11TrapHandleriP..." for
// TrapHandler), where GCC keeps the C name; empty for every other symbol.
std::string InternalPlainName(const std::string& name) {
  size_t length = 0;
  size_t at = 3;
  if (name.compare(0, 3, "_ZL") != 0) return "";
  while (at < name.size() && isdigit(static_cast<unsigned char>(name[at]))) {
    length = length * 10 + (name[at++] - '0');
  }
  if (at == 3 || at + length > name.size()) return "";
  return name.substr(at, length);
}

const SymbolTable& SymbolsOf(const std::string& executable) {
  static std::map<std::string, std::unique_ptr<SymbolTable>> cache;
  auto& table = cache[executable];
  if (table) return *table;
  table = std::make_unique<SymbolTable>();
  std::string command = ToolPath(NM, "nm", "binutils") + " -n '" + executable + "'";
  FILE* nm = popen(command.c_str(), "r");
  char line[1024];
  while (nm && fgets(line, sizeof line, nm)) {
    unsigned address;
    char type;
    char name[900];
    if (sscanf(line, "%x %c %899s", &address, &type, name) != 3) continue;
    std::string plain = InternalPlainName(name);
    table->addresses[name] = address;
    if (!plain.empty()) table->addresses.emplace(plain, address);
    if (type == 'T' || type == 't') {
      table->functions[address] = plain.empty() ? name : plain;
    }
  }
  if (nm) pclose(nm);
  return *table;
}

}  // namespace

Symbol SymbolAt(const std::string& executable, uint32_t address) {
  const auto& functions = SymbolsOf(executable).functions;
  auto it = functions.upper_bound(address);
  if (it == functions.begin()) return {};
  --it;
  return {it->second, it->first, address - it->first};
}

uint32_t SymbolAddress(const std::string& executable, const std::string& name) {
  const auto& addresses = SymbolsOf(executable).addresses;
  auto it = addresses.find(name);
  return it == addresses.end() ? 0 : it->second;
}

std::vector<std::string> RoutinesAt(const std::string& executable,
                                    const std::vector<uint32_t>& addresses) {
  std::vector<std::string> names;
  for (uint32_t address : addresses) {
    names.push_back(SymbolAt(executable, address).name);
  }
  return names;
}

}  // namespace harness
