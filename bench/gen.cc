// Writes a synthetic table of N element lines to standard output:
//   gen N [SEED]
// Lines look like an assembler's opcode table, "mnemonic<TAB>operands<TAB>
// 0xOPCODE<TAB>n" with CR LF ends, where n numbers the element lines from 0;
// mnemonics are 2 to 8 random letters, one in twenty in upper case, and
// about one line in ten has a comment in front.
// The same N and seed give the same bytes on every platform.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen N [SEED]\n");
    return 2;
  }
  unsigned long long n = std::strtoull(argv[1], nullptr, 10);
  uint64_t state = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::string out = "; morv opcode table\r\n; generated\r\n@TABLE\r\n";
  static const char* regs[] = {"a", "x", "y", "sp", "r0", "r1", "r2", "r3"};
  for (unsigned long long i = 0; i < n; i++) {
    uint64_t r = next(state);
    if (r % 10 == 0) out += "; note on line " + std::to_string(i) + "\r\n";
    bool upper = (r >> 8) % 20 == 0;
    int len = 2 + static_cast<int>((r >> 16) % 7);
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
