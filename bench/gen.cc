// Writes a synthetic table of N element lines to standard output:
//   gen N [SEED] [--keys plain|after8|prefix100]
// Lines look like an assembler's opcode table, "mnemonic<TAB>operands<TAB>
// 0xOPCODE<TAB>n" with CR LF ends, where n numbers the element lines from 0;
// mnemonics are 2 to 8 random letters, one in twenty in upper case, and
// about one line in ten has a comment in front. The other key shapes are the
// hard cases of a sort on a key prefix: after8 puts the same 8 bytes in
// front of every mnemonic, prefix100 the same 100 bytes.
// The same N and seed give the same bytes on every platform.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
uint64_t next(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
  std::string shared;
  std::vector<const char*> numbers;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--keys" && i + 1 < argc) {
      std::string shape = argv[++i];
      if (shape == "after8")
        shared = "opcode__";
      else if (shape == "prefix100")
        shared = std::string(100, 'p');
      else if (shape != "plain")
        numbers.clear(), numbers.push_back(nullptr);
    } else {
      numbers.push_back(argv[i]);
    }
  }
  if (numbers.empty() || numbers.size() > 2 || numbers[0] == nullptr) {
    std::fprintf(stderr, "usage: gen N [SEED] [--keys plain|after8|prefix100]\n");
    return 2;
  }
  unsigned long long n = std::strtoull(numbers[0], nullptr, 10);
  uint64_t state = numbers.size() > 1 ? std::strtoull(numbers[1], nullptr, 10) : 1;
  std::string out = "; morv opcode table\r\n; generated\r\n@TABLE\r\n";
  static const char* regs[] = {"a", "x", "y", "sp", "r0", "r1", "r2", "r3"};
  for (unsigned long long i = 0; i < n; i++) {
    uint64_t r = next(state);
    if (r % 10 == 0) out += "; note on line " + std::to_string(i) + "\r\n";
    bool upper = (r >> 8) % 20 == 0;
    int len = 2 + static_cast<int>((r >> 16) % 7);
    out += shared;
    uint64_t letters = next(state);
    for (int k = 0; k < len; k++, letters /= 26)
      out += static_cast<char>((upper ? 'A' : 'a') + letters % 26);
    char rest[64];
    std::snprintf(rest, sizeof rest, "\t%s,%s\t0x%04X\t%llu\r\n", regs[(r >> 24) % 8],
                  regs[(r >> 28) % 8], static_cast<unsigned>((r >> 32) & 0xffff), i);
    out += rest;
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  out += "@END\r\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
